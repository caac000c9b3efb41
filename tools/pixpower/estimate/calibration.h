#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/pix_power_params.h"

namespace pixpower {

// nativeSetParam's seven arguments, in its order.
struct CalibrationArguments {
    int32_t sampling;
    double self, white, black, red, green, blue;
};

// How a calibration fitted at one level does at another the readings measured: |relative
// error| on the readings there, in percent.
struct OtherLevelError {
    int level;
    double median, p95;
};

// The values nativeSetParam takes as they were given, each of which may be absent: by
// flags, or by a saved calibration (`file`). CalibrationArguments is the seven in full.
struct Calibration {
    std::optional<int32_t> samples;
    std::optional<double> self;
    std::optional<double> white, black, red, green, blue;
    // Where the values came from when not from the flags: a saved calibration, named so
    // in warnings; the sample count may still be a flag's.
    std::string file;
    bool samplesFromFile = false;
    // A saved calibration made level by level: the arguments for each measured level,
    // ascending; the fields above are then the file's own "arguments".
    std::vector<std::pair<int, CalibrationArguments>> byLevel;
    // Of a calibration taken at one level from one made level by level: the measured
    // levels its arguments came from (one, or the two it lies between).
    std::vector<int> levels;
    std::vector<int> measured;  // every calibrated level of the one made level by level
    std::string savedFile;  // the file itself, where `file` says the level too
    std::string levelText;  // "at level 200, between the calibrations at 160 and 255"
    // A saved calibration's screen size, where it says.
    std::optional<std::pair<uint32_t, uint32_t>> size;
    // A saved calibration fitted at one level: that level, and its error at the other
    // levels its readings measured.
    std::optional<int> fittedLevel;
    std::vector<OtherLevelError> elsewhere;
};

// The six measurements of `arguments` into `calibration` (the sample count is the caller's).
void setMeasurements(Calibration& calibration, const CalibrationArguments& arguments);

// Where the parameters in force come from, as the reports say it: the device's defaults,
// flags, or a saved calibration (and, from one made level by level, the measured levels
// the level's arguments came from).
struct CalibrationSource {
    std::string kind;  // "defaults", "flags" or "file"
    std::string file;  // the saved calibration, for "file"
    std::optional<std::pair<uint32_t, uint32_t>> size;  // what the file says it was made for
    std::vector<int> measured;  // the file's calibrated levels, made level by level
    std::vector<int> levels;    // of them, those the level in force took its arguments from
    std::string levelText;      // "at level 200, between the calibrations at 160 and 255"
    std::string text;  // "CAL.json at level 200, between the calibrations at 160 and 255"
};
CalibrationSource calibrationSource(const Calibration& calibration);

// The arguments for `level` from a calibration made level by level (ascending levels, not
// empty): each interpolated linearly between the two measured levels either side, the
// nearest one's beyond them (blendAt), as the tool and the Java side both serve a level.
CalibrationArguments blendedArguments(const std::vector<std::pair<int, CalibrationArguments>>& byLevel, int level);

// The calibration in force at backlight `level`: from one made level by level, the
// arguments blended from the measured levels (blendAt: interpolated between the two it
// lies between), the sample count still a flag's where one was given, named in warnings
// as the file at that level; else `calibration` as it is.
Calibration calibrationAtLevel(const Calibration& calibration, int level);

// The parameters in force after the device's own rules, as in a freshly loaded library,
// and one warning for each given value that a default replaced, naming the rule it broke.
struct ParamsInForce {
    zelolun::PixPowerParams params;
    std::vector<std::string> warnings;
};
ParamsInForce deriveParams(const Calibration& calibration);

// What the device puts in force when nothing is given: its default sample count, self
// and coefficients, asked of the library rather than written out again.
zelolun::PixPowerParams deviceDefaults();

// The rule a coefficient set broke, in the terms of the five measurements
// ("red + green + blue must exceed white + 2 × black").
std::string brokenRule(zelolun::PixPowerCoefficientFault fault);

// Sets the library's own record, so that it writes its log lines as the device would.
void setThroughLibrary(const Calibration& calibration);

}  // namespace pixpower
