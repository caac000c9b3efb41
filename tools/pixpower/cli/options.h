#pragma once

#include <CLI/CLI.hpp>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "model/pix_power_params.h"
#include "tools/pixpower/base/text_format.h"
#include "tools/pixpower/cli/console.h"
#include "tools/pixpower/panel/panel_file.h"
#include "tools/pixpower/estimate/calibration_in_force.h"
#include "tools/pixpower/estimate/level_params.h"
#include "tools/pixpower/output/report.h"

namespace pixpower {

// The options that several commands share, each defined once here.

// --samples (unless the command chooses counts itself), --self and the five full-screen
// measurements, or --calibration CAL.json in place of the six: every command that
// estimates takes them.
// What is parsed is the calibration as given: the flags' values, or the file's name in
// Calibration::file until resolveCalibration reads it.
void addCalibrationOptions(CLI::App& app, Calibration& calibration, bool withSamples = true);

// The calibration asked for. Throws UsageError when some measurements are given but not
// all five, or a file and flags together; Failure when the file cannot be read.
Calibration resolveCalibration(const Calibration& given);

// The parameters in force for `calibration`, after one warning line for each value a
// default replaced.
zelolun::PixPowerParams paramsInForce(const Calibration& calibration, const Console& console);

// A warning for each image of another size than a saved calibration or panel model (`file`)
// was made for, with what follows from it.
void sayOtherSizes(const Console& console, const std::string& file, const std::optional<std::pair<uint32_t, uint32_t>>& size,
                   const std::vector<ImageEstimate>& estimates, const std::string& consequence);

// The same for every level a calibration made level by level serves, each record's
// warnings said once.
LevelParams levelParamsInForce(const Calibration& calibration, const Console& console);

// One warning when a panel model was far off its maker's own screens: the figures from it
// carry that error.
void sayPanelCannotFollow(const Console& console, const std::string& file, const SavedPanel& panel);

// One warning when a calibration fitted at one level is used at others (`levels`), with
// what it costs at those its readings measured, where the file says.
void sayFittedElsewhere(const Console& console, const Calibration& calibration, const std::set<int>& levels);

// --level L (0 to 255).
CLI::Option* addLevelOption(CLI::App& app, int& level);

// --format, with exactly the formats the command writes.
void addFormatOption(CLI::App& app, Format& format, const std::vector<Format>& accepted);

// An option that takes a count: a whole number, or a usage error that says what it takes.
CLI::Option* addCountOption(CLI::App& app, const std::string& name, int& count,
                            const std::string& description);

// An option that takes a finite decimal number (no "nan", "inf" or hexadecimal).
CLI::Option* addFiniteOption(CLI::App& app, const std::string& name, double& value, const std::string& description);
CLI::Option* addFiniteOption(CLI::App& app, const std::string& name, std::optional<double>& value,
                             const std::string& description);

// The files a command reads: `files` and the saved calibration, where one is given.
std::vector<std::string> withCalibrationFile(std::vector<std::string> files, const Calibration& calibration);
// `files` with the images named by those of them that are screenshot series: inputs too.
std::vector<std::string> withSeriesImages(std::vector<std::string> files);

// "100,800,3200": positive whole counts the device's arithmetic holds, nothing empty
// between the commas; nothing when the text is not that.
std::optional<std::vector<int32_t>> parseCountList(const std::string& text);

// An option that names a file to read or write: an empty name is refused.
CLI::Option* addPathOption(CLI::App& app, const std::string& name, std::string& path,
                           const std::string& description);

}  // namespace pixpower
