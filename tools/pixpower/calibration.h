#pragma once

#include <CLI/CLI.hpp>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "model/pix_power_params.h"

namespace pixpower {

// The values nativeSetParam takes, as given on the command line.
struct Calibration {
    std::optional<int32_t> samples;
    std::optional<double> self;
    std::optional<double> white, black, red, green, blue;
};

// --samples (unless the command chooses counts itself), --self and the five full-screen
// measurements.
void addCalibrationOptions(CLI::App& app, Calibration& calibration, bool withSamples = true);

// --level L (0 to 255).
void addLevelOption(CLI::App& app, int& level);

// A usage error in what was given (some measurements but not all five), or nothing.
std::optional<std::string> calibrationUsageError(const Calibration& calibration);

// The parameters in force after the device's own rules, as in a freshly loaded library.
// Where a default replaces what was given, one warning line on `warnings` says so.
zelolun::PixPowerParams paramsInForce(const Calibration& calibration, std::ostream& warnings);

// Sets the library's own record, so that it writes its log lines as the device would.
void setThroughLibrary(const Calibration& calibration);

}  // namespace pixpower
