#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

#include "model/pix_power_params.h"
#include "tools/pixpower/base/error_stats.h"
#include "tools/pixpower/estimate/calibration_in_force.h"
#include "tools/pixpower/sampling/pattern_coverage.h"

namespace pixpower {

// The parts every report shares: the parameters in force and where the samples fell, as
// a table line and as groups of fields.

// "parameters: sampling 800, self 39, r 845, g 905, b 1715, mix 116"
std::string parametersLine(const zelolun::PixPowerParams& params);

// The parameters and the sample pattern as record groups (see records.h).
nlohmann::ordered_json parametersJson(const zelolun::PixPowerParams& params);

nlohmann::ordered_json patternJson(const PatternCoverage& coverage);

// The measured levels a calibration made level by level took the arguments from, "160;255"
// (one where the level was measured or lies beyond them), or null for another calibration.
nlohmann::ordered_json calibratedLevels(const CalibrationSource& source);

// "calibration: the device's built-in defaults; ..." (what absolute figures rest on),
// "calibration: as the flags give it", "calibration: cal.json, made for 1080x2400 at
// levels 26, 128, 255; at level 200, between the calibrations at 160 and 255".
std::string calibrationLine(const CalibrationSource& source);

// {"source": "defaults" | "flags" | "file", "file", "size", "levels"}.
nlohmann::ordered_json calibrationJson(const CalibrationSource& source);

// What is said of a screen whose samples fall in few columns ("on 1080x2400 the 800 samples
// fall in 1 pixel column; see ..."), or "" when they do not; and the table's line of it.
std::string fewColumnsText(const PatternCoverage& coverage, uint32_t width, uint32_t height);
std::string fewColumnsNote(const PatternCoverage& coverage, uint32_t width, uint32_t height);

// "+403.5 (+1034.62%)": a figure against the first's, in the unit and in percent ("% undefined"
// where the first is 0 or below).
std::string changeAgainst(double value, double first);

// The change from `first` to `value` in percent, null where none is defined.
nlohmann::ordered_json changePercentJson(double value, double first);

// {"median_error_percent", "p95_error_percent", "max_error_percent"}, or null for no errors.
nlohmann::ordered_json errorStatsJson(const ErrorStats& errors);

}  // namespace pixpower
