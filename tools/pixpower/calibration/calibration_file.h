#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tools/pixpower/estimate/calibration_in_force.h"

namespace pixpower {

// A calibration saved by `pixpower calibrate fit --write` (SavedCalibration), written and
// read here: a json object whose "arguments" hold the seven, by name, and, from a
// calibration made level by level, "by_level": an array of {"level", "arguments"}, one for
// each measured level.

// Parses `text`, refusing a key given twice in one object (which of the two was meant cannot
// be told) and what is not json, with a Failure naming `path`.
nlohmann::json parseWithoutDuplicates(const std::string& path, const std::string& text);

// The seven by name, as the file and the reports hold them.
nlohmann::ordered_json argumentsJson(const CalibrationArguments& arguments);

// "nativeSetParam(800, 121, 612, 121, 248, 302, 401)", with exact doubles.
std::string nativeSetParamCall(const CalibrationArguments& arguments);

// The file's text for `saved`, with `source` saying which calibration it is: what
// readCalibrationFile reads back exactly. Throws Failure naming `path` when a value is
// not a finite number (nothing is to be written then).
std::string calibrationFileText(const std::string& path, const SavedCalibration& saved, const std::string& source);

// Throws Failure naming the file and what is wrong: a level outside 1 to 255 or given
// twice, or levels whose sample counts differ (the Java side passes one count).
SavedCalibration readCalibrationFile(const std::string& path);

}  // namespace pixpower
