#pragma once

#include <memory>
#include <string>

#include "tools/pixpower/input/frame_source.h"

namespace pixpower {

// Screenshots taken one every so often (as UI test harnesses take them) as a source of
// frames: a csv whose header is `seconds,image`, one row per screenshot shown from that
// time (a PNG or a screencap dump; a path relative to the csv's folder, or absolute),
// times increasing, and a last row with the image left empty where the last screenshot
// stops being shown. Blank lines are skipped. Throws Failure naming the file and line of a
// bad row; a screenshot that cannot be read is damage at its time.
std::unique_ptr<FrameSource> openScreenshotSeries(const std::string& path);

// Whether `path` starts as such a csv does (its header), so that it is not taken for a
// recording.
bool looksLikeScreenshotSeries(const std::string& path);

}  // namespace pixpower
