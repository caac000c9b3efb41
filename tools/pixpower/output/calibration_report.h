#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tools/pixpower/estimate/calibration_fit.h"
#include "tools/pixpower/output/plot.h"
#include "tools/pixpower/output/report_format.h"

namespace pixpower {

// What `calibrate fit` found: the device's own calibration from the five colour readings,
// the least-squares fit of the model to all of them, and both beside every reading.
struct CalibrationReport {
    std::string source;  // the measurements file
    std::vector<CalibrationReading> readings;
    std::vector<bool> usedByDevice;  // the five colour readings at level 255
    CalibrationArguments direct;
    DeviceVerdict directVerdict;
    CalibrationFit fit;
    std::optional<DeviceVerdict> fitVerdict;  // when the fit is available
};

// The model's prediction for every reading, with the device's calibration and with the fit.
std::vector<double> directPredictions(const CalibrationReport& report);
std::vector<double> fitPredictions(const CalibrationReport& report);

// "nativeSetParam(800, 121, 612, 121, 248, 302, 401)", with exact doubles.
std::string nativeSetParamCall(const CalibrationArguments& arguments);

// Table: both calibrations, every reading with both predictions and their differences,
// and the residuals on the readings the device's calibration did not use. Json: an object
// with "direct", "fit" and "screens".
void writeCalibrationReport(std::ostream& out, Format format, const CalibrationReport& report);

// Predicted against measured for every reading, both calibrations, and the identity line.
PlotSpec calibrationPlot(const CalibrationReport& report);

// Saves `arguments` as a calibration file every estimating command reads (--calibration).
void writeCalibrationFile(const std::string& path, const CalibrationArguments& arguments,
                          const std::string& source);

}  // namespace pixpower
