#pragma once

#include <string>
#include <vector>

namespace pixpower {

// The backlight level over a recording: a step function, each level in force from its
// time until the next one's; the first from time 0 whatever its own time.
struct LevelStep {
    double seconds;
    int level;     // on the device's 0 to 255 scale
    int line = 0;  // where it stands in its file; 0 when it comes from no file
};

struct LevelSchedule {
    std::vector<LevelStep> steps;  // at least one, times not decreasing

    // The distinct levels, in ascending order.
    std::vector<int> levels() const;
};

LevelSchedule constantLevel(int level);

// A csv of `seconds,level` rows: blank lines skipped, a byte-order mark ignored, and a
// first line of two fields that are not numbers ("seconds,level") taken as its header.
// Every other line is a row; the first that is not a good one throws Failure naming it.
// Levels are on a 0 to `scale` scale (255 by default; 1023 or 2047 for panels with 10- or
// 11-bit brightness) and become the device's 0 to 255 as round(level × 255 / scale).
LevelSchedule parseLevelSchedule(const std::string& text, int scale = 255);

// The same, from a file; the Failure names the file too.
LevelSchedule readLevelSchedule(const std::string& path, int scale = 255);

// A levels file larger than this is not one (a row a millisecond for hours is far less).
constexpr long kMaxLevelFileBytes = 64L << 20;

}  // namespace pixpower
