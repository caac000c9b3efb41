#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/pix_power_params.h"
#include "model/power_estimator.h"
#include "tools/pixpower/calibration/calibration_file.h"

namespace pixpower {

// One power-monitor reading with what the screen shows: its channel averages as the
// model takes them (over every pixel of the template's screens; a content screen, one of
// the integrator's own screenshots, at the samples the device takes of it).
struct CalibrationReading {
    std::string screen;
    int level;
    double power;
    zelolun::ChannelAverages averages;
    bool content = false;
};

// What the device makes of a set of arguments: the record in force, and whether it keeps
// the colour coefficients they give or falls back to its defaults, and why.
struct DeviceVerdict {
    zelolun::PixPowerParams inForce;
    bool kept;
    std::string reason;  // empty when kept
};
DeviceVerdict askDevice(const CalibrationArguments& arguments);

// The five screens whose readings at full backlight the device's calibration takes, in
// nativeSetParam's order, and whether a reading is one of them.
constexpr const char* kDeviceCalibrationScreens[] = {"white", "black", "red", "green", "blue"};
bool usedByDevice(const CalibrationReading& reading);
bool isDeviceCalibrationScreen(const std::string& screen);

// The reading of the template's screen `screen` at `level`, if there is one.
std::optional<double> templateReadingAt(const std::vector<CalibrationReading>& readings, const std::string& screen,
                                        int level);

// The five colour readings at full backlight as the device takes them, with `self` as
// given or else the black reading (the model gives a black screen exactly `self`, so that
// choice reproduces all five). At another level L the five are read at L and stretched to
// what full backlight would give them (black + (colour − black) × 255 / L), so that the
// device's estimate at L reproduces them. Throws Failure naming a colour that has no such
// reading.
CalibrationArguments directArguments(const std::vector<CalibrationReading>& readings,
                                     std::optional<double> self, int32_t sampling, int level = 255);

// The model's own free parameters (self and the four coefficients, which enter it
// linearly) fitted to every reading by least squares, and the seven arguments whose
// derivation on the device gives them: black is free up to a common shift of all five,
// and is taken as the fitted self, so each is what the fitted model predicts for its screen
// at full backlight.
struct CalibrationFit {
    bool available = false;
    std::string why;  // when not available
    zelolun::PixPowerParams model{};  // self, r, g, b, mix as fitted (sampling as asked)
    CalibrationArguments arguments{};
    double roundTrip = 0;  // largest relative difference after the device's derivation
};
CalibrationFit fitCalibration(const std::vector<CalibrationReading>& readings, int32_t sampling);

// What a constrained fit minimises: the squared differences, or the squared differences
// over the reading (every screen weighs alike however bright it is), or the same with the
// template's screens weighing kTemplateWeight of a content screen (what users see counts
// first; the uniform screens keep the channels apart).
enum class FitError { Absolute, Relative, ContentFirst };
constexpr double kTemplateWeight = 0.25;

// Self and the four coefficients by least squares with every one kept above a floor of a
// millionth of what moves the largest reading (non-negative least squares over the
// excess), so that the device keeps what comes out. Relative leaves out readings of 0.
// Nothing when fewer than 5 readings count or they do not determine the parameters.
std::optional<zelolun::PixPowerParams> fitPositive(const std::vector<const CalibrationReading*>& readings,
                                                   int32_t sampling, FitError error);

// fitPositive without each reading in turn: element i is the fit of every reading but
// readings[i] (leave-one-out), as fitPositive would make it. Each is derived from the fit
// of them all (the least squares without one row follows from its leverage), so the whole
// costs about one fit per constraint pattern instead of one fit per reading; a reading
// whose removal changes the floors or may leave the rest short of rank is refitted.
std::vector<std::optional<zelolun::PixPowerParams>> fitPositiveLeavingEachOut(
    const std::vector<const CalibrationReading*>& readings, int32_t sampling, FitError error);

// The seven arguments whose derivation on the device gives `model`: black is taken as
// self where that leaves every colour reading positive, else raised until it does (a
// common shift of the five changes no coefficient).
CalibrationArguments argumentsFor(const zelolun::PixPowerParams& model);

// The largest relative difference between `model` and what the device derives from
// `arguments`.
double roundTripDifference(const zelolun::PixPowerParams& model, const CalibrationArguments& arguments);

// The model's estimate for a reading's screen at its level.
double predictReading(const zelolun::PixPowerParams& params, const CalibrationReading& reading);

}  // namespace pixpower
