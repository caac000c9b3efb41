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
// flags, or from a saved calibration. CalibrationArguments is the seven in full.
struct GivenValues {
    std::optional<int32_t> samples;
    std::optional<double> self;
    std::optional<double> white, black, red, green, blue;
    bool any() const { return samples || self || white || black || red || green || blue; }
};

// A calibration file's content.
struct SavedCalibration {
    CalibrationArguments arguments;
    std::vector<std::pair<int, CalibrationArguments>> byLevel;  // ascending levels, or none
    // The screen size the calibration was made for ("size": "1080x2400"), where known.
    std::optional<std::pair<uint32_t, uint32_t>> size;
    // Of one made for one level ("level": 255), that level, and how it does at the other
    // levels the readings measured ("at_other_levels": [{"level", "median_percent",
    // "p95_percent"}]).
    std::optional<int> level;
    std::vector<OtherLevelError> elsewhere;
};

// Where the arguments in force at one level came from, of a calibration made level by level.
struct LevelTaken {
    std::vector<int> measured;  // every level it was calibrated at
    std::vector<int> levels;    // the one or two of them this level's arguments are blended from
    std::string text;           // "at level 200, between the calibrations at 160 and 255"
};

// The calibration asked for: the values, the saved calibration they came from (when one was
// given), and the level they were taken at (of one made level by level).
struct Calibration {
    GivenValues given;
    std::string file;                       // --calibration, or empty
    std::optional<SavedCalibration> saved;  // its content, once read
    bool samplesFromFile = false;           // else the sample count is a flag's
    std::optional<LevelTaken> taken;

    // Made level by level, and not yet taken at one.
    bool byLevel() const { return saved && !saved->byLevel.empty() && !taken; }
    // What warnings call it: the file, and the level where it was taken at one.
    std::string name() const { return taken ? file + " " + taken->text : file; }
};

// The six measurements of `arguments` into `given` (the sample count is the caller's).
void setMeasurements(GivenValues& given, const CalibrationArguments& arguments);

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
