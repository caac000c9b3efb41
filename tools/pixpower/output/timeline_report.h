#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "model/pix_power_params.h"
#include "tools/pixpower/output/plot.h"
#include "tools/pixpower/output/report.h"
#include "tools/pixpower/estimate/timeline.h"

namespace pixpower {

// What the reports say about the backlight: "level 255" or "levels from FILE".
struct TimelineContext {
    zelolun::PixPowerParams params;
    std::string levels;
    int every;
};

// Table: the parameters, then per recording its summary and a rounded figure per second;
// nothing when there is no timeline. Csv: every estimated frame exactly, then a blank
// line and one summary row per recording. Json: per recording its summary and frames.
void writeTimelineReport(std::ostream& out, Format format, const TimelineContext& context,
                         const std::vector<Timeline>& timelines);

// Power over time, sampled and full-image, for every recording.
PlotSpec timelinePlot(const std::vector<Timeline>& timelines);

}  // namespace pixpower
