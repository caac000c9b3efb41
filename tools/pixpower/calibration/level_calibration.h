#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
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
    // At a level without content readings: the colour shape of the calibrations at the
    // levels that have them (interpolated to this level), with its scale and the base power
    // fitted to the readings here.
    Scaled,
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
    // |relative error| on every reading at the level, each one the candidate is fitted to
    // predicted by its refit without it: what it is chosen on.
    ErrorStats everyHeldOut{0, 0, 0, 0};
    ErrorStats templateHeldOut{0, 0, 0, 0};  // the same on the template's readings alone
    // Why it cannot be recommended whatever its error: a prediction at or below 0, or far
    // outside the readings, for a reading or a template screen at the level. Empty when sane.
    std::string wild;
};

struct LevelCalibration {
    int level = 255;
    size_t readings = 0;        // at the level
    size_t contentScreens = 0;  // of them, the integrator's own screens
    std::vector<CalibrationCandidate> candidates;  // in CandidateKind's order
    std::optional<size_t> recommended;             // which candidate, when one is available
    std::string reason;                            // why that one
    // The least-squares fit to every reading at the level, as the report's "fit" column.
    CalibrationFit fit;
    std::optional<DeviceVerdict> fitVerdict;
    // How much the content screens differ in colour: the median over them of the spread
    // between their largest and smallest channel average (0 to 255); and, where that is too
    // little to tell the channels apart, the candidate the smallest held-out error on them
    // alone would have chosen instead.
    double colourSpread = 0;
    std::optional<size_t> preferredOnContent;

    const CalibrationCandidate* chosen() const { return recommended ? &candidates[*recommended] : nullptr; }
};

// Content screens whose channel averages spread less than this (median, of 255) cannot
// tell the three channels apart.
constexpr double kLittleColourSpread = 12;

// A prediction above this many times the largest reading at its level, or (for a screen
// read there) below the smallest divided by it, is far outside the readings.
constexpr double kFarOutside = 2;

// Every candidate for `level` from the readings at it, and the recommended one: among the
// sane candidates the device keeps, the smallest held-out error over every reading at the
// level (median plus 95th percentile); without content readings, the template fit, else
// the device's own. `self` as calibrate fit --self gives it, for the device's calibration.
// `templateScreens` are the averages of the template's screens, each checked for a sane
// prediction at the level.
LevelCalibration calibrateAtLevel(const std::vector<CalibrationReading>& readings, int level,
                                  std::optional<double> self, int32_t sampling,
                                  const std::vector<zelolun::ChannelAverages>& templateScreens = {});

// At a level without content readings, the Scaled candidate from `shape` (the parameters
// the content levels' calibrations give this level), recommended where the device keeps
// it and it is sane: what the content levels learnt about mixed content, which uniform
// screens cannot show, carried to this level.
// `bias` gives, for a screen, the error the content levels' calibrations make on it over
// what white draws above black at their level (interpolated to this level): the readings
// here are matched with the same error over what white draws above black here, so that the
// calibration stays as right on mixed content as theirs, which uniform screens alone would
// pull it away from. A screen without one, or a level without black and white, is matched
// as read.
// What a uniform white screen draws above a black one at `level`, where both were read
// (and white reads more).
std::optional<double> whiteAboveBlackAt(const std::vector<CalibrationReading>& readings, int level);

void addScaledCandidate(LevelCalibration& l, const std::vector<CalibrationReading>& readings,
                        const zelolun::PixPowerParams& shape, const std::string& from,
                        const std::map<std::string, double>& bias,
                        const std::vector<zelolun::ChannelAverages>& templateScreens);

// Why `params` cannot be recommended at `level`: a prediction at or below 0, or far outside
// the readings there (kFarOutside), for a reading at the level or a template screen; empty
// when none is.
std::string wildness(const zelolun::PixPowerParams& params, const std::vector<const CalibrationReading*>& at, int level,
                     const std::vector<zelolun::ChannelAverages>& templateScreens);

// |relative error| of `params` on the readings at `level` (content and template alike).
ErrorStats errorAtLevel(const zelolun::PixPowerParams& params, const std::vector<CalibrationReading>& readings,
                        int level);

}  // namespace pixpower
