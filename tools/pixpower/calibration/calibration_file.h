#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tools/pixpower/estimate/calibration.h"

namespace pixpower {

// A calibration saved by `pixpower calibrate fit --write`: a json object whose
// "arguments" hold the seven, by name, and, from a calibration made level by level,
// "by_level": an array of {"level", "arguments"}, one for each measured level.
struct SavedCalibration {
    CalibrationArguments arguments;
    std::vector<std::pair<int, CalibrationArguments>> byLevel;  // ascending levels, or none
};

// Throws Failure naming the file and what is wrong: a level outside 1 to 255 or given
// twice, or levels whose sample counts differ (the Java side passes one count).
SavedCalibration readCalibrationFile(const std::string& path);

}  // namespace pixpower
