#pragma once

#include <string>
#include <vector>

#include "tools/pixpower/calibration/calibration_result.h"

namespace pixpower {

// Fewer screens of the integrator's own than this make a held-out figure loose.
constexpr size_t kFirmContentScreens = 10;

// The warnings a calibration's figures call for: no calibration at a level, one the device
// refuses, too few content screens to make the figure firm, the content error far above
// the template's residuals.
std::vector<std::string> calibrationWarnings(const CalibrationResult& result);

}  // namespace pixpower
