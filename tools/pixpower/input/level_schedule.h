#pragma once

#include <string>
#include <vector>

namespace pixpower {

// The backlight level over a recording: a step function, each level in force from its
// time until the next one's; the first from time 0 whatever its own time.
struct LevelStep {
    double seconds;
    int level;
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
LevelSchedule parseLevelSchedule(const std::string& text);

// The same, from a file; the Failure names the file too.
LevelSchedule readLevelSchedule(const std::string& path);

// A levels file larger than this is not one (a row a millisecond for hours is far less).
constexpr long kMaxLevelFileBytes = 64L << 20;

}  // namespace pixpower
