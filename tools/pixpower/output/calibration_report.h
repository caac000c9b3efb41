#pragma once

#include <ostream>
#include <string>

#include "tools/pixpower/calibration/calibration_result.h"
#include "tools/pixpower/plot/plot.h"
#include "tools/pixpower/records/report_format.h"

namespace pixpower {

// calibrate fit's report: the table (calibration_table.cpp), the json
// (calibration_json.cpp) and the plot (calibration_plot.cpp) of one CalibrationResult.

// Table: each level's recommended calibration and the others it was chosen from, the
// device's calibration and the fit, every reading with their predictions, and the
// residuals on the readings the device's calibration did not use. Json: an object with
// "direct", "fit", "recommended" and "screens".
void writeCalibrationReport(std::ostream& out, Format format, const CalibrationResult& result);
void writeCalibrationTable(std::ostream& out, const CalibrationResult& result);
nlohmann::ordered_json calibrationJsonDocument(const CalibrationResult& result);

// The arguments the recommended calibration of every level hands nativeSetParam, with
// the levels each serves, as the Java side calls them: "if (level <= 76) ...".
std::string javaSide(const CalibrationResult& result);

// Predicted against measured for every reading, both calibrations, and the identity line.
PlotSpec calibrationPlot(const CalibrationResult& result);

// "in force: sampling 800, self ...; the device keeps them"
std::string verdictLine(const DeviceVerdict& verdict);

double relativePercent(double predicted, double measured);

}  // namespace pixpower
