#pragma once

// The subcommands of pixpower calibrate, each in a file of its own with its own options,
// and what calibrate fit and calibrate fit --panel share.
#include <CLI/CLI.hpp>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tools/pixpower/calibration/calibration_readings.h"
#include "tools/pixpower/cli/commands.h"
#include "tools/pixpower/cli/console.h"
#include "tools/pixpower/records/report_format.h"

namespace pixpower {

CommandRunner addCalibrateScreens(CLI::App& screens);
CommandRunner addCalibrateFit(CLI::App& fit);
CommandRunner addCalibratePanel(CLI::App& panel);

// WIDTHxHEIGHT as `flag` takes it; UsageError otherwise.
std::pair<uint32_t, uint32_t> screenSize(const std::string& text, const char* flag);

// calibrate fit's options, with --panel and --screens those of the derived calibration.
struct FitOptions {
    std::string measurements;
    std::optional<double> self;
    int samples = 0;
    CLI::Option* samplesOption = nullptr;
    int level = 255;
    CLI::Option* levelOption = nullptr;
    bool byLevel = false;
    std::string size;
    Format format = Format::Table;
    std::string plot;
    std::string write;
    std::string use;
    std::string panel, screens;
};

// Level by level where asked, or where the readings measure more than one level and no
// --level asks for one: a calibration for one level would serve the others silently.
bool calibrateByLevel(const FitOptions& o, const std::vector<CalibrationReading>& readings);

// How a calibration for `own` alone does at each other level the readings measure, for the
// file to say where it is used there.
std::vector<OtherLevelError> errorsElsewhere(const zelolun::PixPowerParams& inForce,
                                             const std::vector<CalibrationReading>& readings, int own);

// The count the calibration carries: --samples, else the one plan puts first for the
// screen's size, else the device's default; and a warning when its samples fall in few
// columns of the screen.
int32_t calibrationCount(const FitOptions& o, const std::optional<std::pair<uint32_t, uint32_t>>& size,
                         const Console& console, std::string* why);

// calibrate fit --panel PANEL.json --screens DIR: the device's calibration derived from the
// panel model.
int runFitFromPanel(const FitOptions& o, const Console& console);

}  // namespace pixpower
