#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "model/pix_power_params.h"
#include "tools/pixpower/output/plot.h"
#include "tools/pixpower/output/report.h"
#include "tools/pixpower/estimate/timeline.h"

namespace pixpower {

// What every report says beside the recordings.
struct TimelineContext {
    zelolun::PixPowerParams params;
    LevelSchedule schedule;          // the backlight over time
    std::string levelsFile;          // where the schedule came from; empty for --level
    int levelScale = 255;            // the scale its levels were given on
    int every = 1;
    std::optional<double> batteryVolts;  // for the charge drawn
};

// The charge drawn from a battery at `volts` for `energy` in the calibration's unit × s,
// in mAh when that unit is mW: energy / (volts × 3600).
double chargeMah(double energy, double volts);

// Table: the parameters, then per recording its summary and a rounded figure per second;
// nothing when there is no timeline. Csv: every estimated frame exactly, then a blank
// line and one summary row per recording. Json: per recording its summary and frames.
void writeTimelineReport(std::ostream& out, Format format, const TimelineContext& context,
                         const std::vector<Timeline>& timelines);

// Power over time, sampled and full-image, for every recording, and the backlight level
// on an axis of its own.
PlotSpec timelinePlot(const std::vector<Timeline>& timelines, const TimelineContext& context);

// The Trace Event Format (Perfetto's UI and the browser's tracing view read it): one
// process per recording with three counter tracks, the sampled power, the full-image
// power and the backlight level, each named with its unit, at microseconds from the
// recording's start plus `offsetSeconds`.
constexpr const char* kTraceSampledTrack = "display power, sampled (calibration unit)";
constexpr const char* kTraceFullImageTrack = "display power, full image (calibration unit)";
constexpr const char* kTraceBacklightTrack = "backlight level (0 to 255)";
void writeTimelineTrace(const std::string& path, const std::vector<Timeline>& timelines, double offsetSeconds);

}  // namespace pixpower
