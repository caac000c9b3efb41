#pragma once

#include <vector>

#include "tools/pixpower/timeline/timeline.h"
#include "tools/pixpower/plot/plot.h"
#include "tools/pixpower/output/timeline_report.h"

namespace pixpower {

// Power over time, sampled and full-image, for every recording, and the backlight level
// on an axis of its own.
PlotSpec timelinePlot(const std::vector<Timeline>& timelines, const TimelineContext& context);

}  // namespace pixpower
