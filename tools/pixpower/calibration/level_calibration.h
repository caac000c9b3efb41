#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/pixpower/base/error_stats.h"
#include "tools/pixpower/calibration/calibration_fit.h"

namespace pixpower {

// The calibrations the readings at one backlight level can make, in this order.
enum class CandidateKind {
    Device,    // the five colour readings, as the device's own calibration takes them
    Template,  // least squares on the template's screens, every parameter kept positive
    Every,     // least squares on relative error over every reading, kept positive
    Content,   // the same over the integrator's own screens alone
};
const char* candidateName(CandidateKind kind);  // "device", "template fit", ...
std::string candidateMethod(CandidateKind kind);  // in words, for the report

// One calibration for a level and how it does there.
struct CalibrationCandidate {
    CandidateKind kind;
    bool available = false;
    std::string why;  // when not available
    CalibrationArguments arguments{};
    DeviceVerdict verdict{};  // what the device puts in force from the arguments
    // |relative error| of the device's estimate on the content readings at the level. A
    // candidate fitted to them is refitted without each one to predict it (leave-one-out);
    // one that uses none is simply measured on them.
    ErrorStats heldOut{0, 0, 0, 0};
    bool refitted = false;
    ErrorStats templateResiduals{0, 0, 0, 0};  // on the template's readings at the level
};

struct LevelCalibration {
    int level = 255;
    size_t readings = 0;        // at the level
    size_t contentScreens = 0;  // of them, the integrator's own screens
    std::vector<CalibrationCandidate> candidates;  // in CandidateKind's order
    std::optional<size_t> recommended;             // which candidate, when one is available
    std::string reason;                            // why that one

    const CalibrationCandidate* chosen() const { return recommended ? &candidates[*recommended] : nullptr; }
};

// Every candidate for `level` from the readings at it, and the recommended one: with
// content readings, the smallest held-out median (then 95th percentile) among those the
// device keeps; without, the template fit, else the device's own. `self` as calibrate
// fit --self gives it, for the device's calibration.
LevelCalibration calibrateAtLevel(const std::vector<CalibrationReading>& readings, int level,
                                  std::optional<double> self, int32_t sampling);

// |relative error| of `params` on the readings at `level` (content and template alike).
ErrorStats errorAtLevel(const zelolun::PixPowerParams& params, const std::vector<CalibrationReading>& readings,
                        int level);

}  // namespace pixpower
