#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tools/pixpower/calibration/calibration_fit.h"
#include "tools/pixpower/calibration/level_calibration.h"
#include "tools/pixpower/output/plot.h"
#include "tools/pixpower/output/report_format.h"

namespace pixpower {

// What `calibrate fit` found: the device's own calibration from the five colour readings,
// the least-squares fit of the model to all of them, and both beside every reading.
struct CalibrationReport {
    std::string source;  // the measurements file
    std::vector<CalibrationReading> readings;
    std::vector<bool> usedByDevice;  // the five colour readings at level 255
    int level = 255;                 // the level the device's calibration and the fit are for
    int32_t samples = 0;
    std::string samplesWhy;          // where the count came from
    std::optional<CalibrationArguments> direct;  // when the five were read at the level
    std::string directWhy;                       // when not
    DeviceVerdict directVerdict;
    CalibrationFit fit;
    std::optional<DeviceVerdict> fitVerdict;  // when the fit is available
    // The calibration of the level, or with byLevel one for each measured level, ascending.
    std::vector<LevelCalibration> levels;
    bool byLevel = false;

    const LevelCalibration& atLevel() const;  // the one for `level`
    std::vector<int> measuredLevels() const;  // those of `levels`, ascending
};

// The warnings the report's figures call for: the content error far above the template's
// residuals, too few content screens to make the figure firm.
std::vector<std::string> calibrationWarnings(const CalibrationReport& report);

// The arguments the recommended calibration of every level hands nativeSetParam, with
// the levels each serves, as the Java side calls them: "if (level <= 76) ...".
std::string javaSide(const CalibrationReport& report);

// The model's prediction for every reading, with the device's calibration, the fit and the
// recommended calibration (of the reading's level with byLevel); empty where there is none.
std::vector<double> directPredictions(const CalibrationReport& report);
std::vector<double> fitPredictions(const CalibrationReport& report);
std::vector<double> recommendedPredictions(const CalibrationReport& report);

// "nativeSetParam(800, 121, 612, 121, 248, 302, 401)", with exact doubles.
std::string nativeSetParamCall(const CalibrationArguments& arguments);

// Table: both calibrations, every reading with both predictions and their differences,
// and the residuals on the readings the device's calibration did not use. Json: an object
// with "direct", "fit" and "screens".
void writeCalibrationReport(std::ostream& out, Format format, const CalibrationReport& report);

// Predicted against measured for every reading, both calibrations, and the identity line.
PlotSpec calibrationPlot(const CalibrationReport& report);

// Saves `arguments` as a calibration file every estimating command reads (--calibration),
// with, from a calibration made level by level, each measured level's in "by_level".
void writeCalibrationFile(const std::string& path, const CalibrationArguments& arguments,
                          const std::string& source,
                          const std::vector<std::pair<int, CalibrationArguments>>& byLevel = {});

}  // namespace pixpower
