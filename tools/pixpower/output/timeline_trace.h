#pragma once

#include <string>
#include <vector>

#include "tools/pixpower/timeline/timeline.h"

namespace pixpower {

// The Trace Event Format (Perfetto's UI and the browser's tracing view read it): one
// process per recording with three counter tracks, the sampled power, the full-image
// power and the backlight level, each named with its unit, at microseconds from the
// recording's start plus `offsetSeconds`.
constexpr const char* kTraceSampledTrack = "display power, sampled (calibration unit)";
constexpr const char* kTraceFullImageTrack = "display power, full image (calibration unit)";
constexpr const char* kTraceBacklightTrack = "backlight level (0 to 255)";
constexpr const char* kTracePanelTrack = "display power, panel model (calibration unit)";
// With `panel`, a track of the panel model's figure too.
void writeTimelineTrace(const std::string& path, const std::vector<Timeline>& timelines, double offsetSeconds,
                        bool panel = false);

}  // namespace pixpower
