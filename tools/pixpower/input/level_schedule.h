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

// A csv of `seconds,level` rows (an optional header line first; blank lines skipped).
// Throws Failure naming the file, the line and the reason.
LevelSchedule readLevelSchedule(const std::string& path);

}  // namespace pixpower
