#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tools/pixpower/input/frame_source.h"

namespace pixpower {

// Screenshots taken one every so often (as UI test harnesses take them) as a source of
// frames: a csv whose header is `seconds,image` (in any case), one row per screenshot
// shown from that time (a PNG or a screencap dump, a regular file; a path relative to the
// folder of the csv, of the file its links lead to where it is a link, of the working
// folder where it is a pipe, or absolute), times
// increasing in whole microseconds, and a last row with the image left empty where the
// last screenshot stops being shown. Blank lines are skipped. The csv's own clock is kept:
// origin() is the first row's time. An image named by several rows is read once while
// rows to come still name it. Throws Failure naming the file and line of a bad row, or of
// the first screenshot when it cannot be read; a later one that cannot be read is damage
// at its time.
std::unique_ptr<FrameSource> openScreenshotSeries(const std::string& path);

// The same from the csv's text, already read from `path` (a pipe, say).
std::unique_ptr<FrameSource> openScreenshotSeries(const std::string& path, const std::string& text);

// Whether `head`, the first bytes of a file, start as a screenshot series does (its header).
bool startsLikeScreenshotSeries(const std::string& head);

// The largest screenshot series csv.
constexpr long kMaxSeriesFileBytes = 16L << 20;

// The images a screenshot series names, as they are read; nothing when `path` is no such
// csv or cannot be read (that is said when it is read).
std::vector<std::string> seriesImages(const std::string& path);

// Whether `path` starts as such a csv does (its header), so that it is not taken for a
// recording.
bool looksLikeScreenshotSeries(const std::string& path);

}  // namespace pixpower
