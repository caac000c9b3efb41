/*
 * Turns a set of optional calibration values into the model parameters the library derives from
 * them, with a warning for each value that a default replaced. A calibration made level by level
 * is first reduced by calibrationAtLevel, which blends the arguments for one level and records the
 * levels they came from. The result then serves deriveParams for the parameters, calibrationSource
 * for the report text and setThroughLibrary for the library's own record. deriveParams and
 * setThroughLibrary turn absent values into zeros in the same way, so the library is handed the
 * same arguments by both.
 */
#include "tools/pixpower/estimate/calibration.h"

#include "tools/pixpower/base/text_format.h"
#include "tools/pixpower/estimate/level_params.h"

namespace pixpower {
namespace {

// Zero does not qualify as a measurement, so an absent one leaves the defaults in force.
double measured(const std::optional<double>& value) { return value.value_or(0.0); }

// What a warning calls a value: the flag, or the saved calibration's key.
std::string named(const Calibration& c, const char* flag, bool fromFile, const char* key = nullptr) {
    if (!fromFile) return flag;
    // flag + 2 skips the two dashes, so "--white" becomes the key "white"; a key is passed only
    // where the two names differ, as with "--samples" and "sampling".
    return c.file + ": \"" + std::string(key != nullptr ? key : flag + 2) + "\"";
}

}  // namespace

// For example, white 2.0, black 0.5, red 0.9, green 1.0 and blue 1.0 break the first rule: the
// colours sum to 2.9, which does not exceed 2.0 + 2 × 0.5 = 3.0, so mix would be −0.1.
std::string brokenRule(zelolun::PixPowerCoefficientFault fault) {
    switch (fault) {
        case zelolun::kMixNotPositive: return "red + green + blue must exceed white + 2 × black";
        case zelolun::kRedNotPositive: return "mix + 6 × (red − black) must be positive";
        case zelolun::kGreenNotPositive: return "mix + 6 × (green − black) must be positive";
        case zelolun::kBlueNotPositive: return "mix + 6 × (blue − black) must be positive";
        case zelolun::kEstimateUnbounded: return "the coefficients are so large that an estimate could overflow";
        case zelolun::kCoefficientsUsable: break;
    }
    return "";
}

CalibrationArguments blendedArguments(const std::vector<std::pair<int, CalibrationArguments>>& byLevel, int level) {
    std::vector<int> measured;
    for (const auto& band : byLevel) measured.push_back(band.first);
    const LevelBlend b = blendAt(measured, level);
    const CalibrationArguments& lo = byLevel[b.lower].second;
    const CalibrationArguments& hi = byLevel[b.upper].second;
    // The sample count is a whole number and is not blended: the lower level's is used. The others
    // are interpolated, so at level 200 between 160 and 255, 40/95 of the way up, whites of 1.0
    // and 2.0 give about 1.42.
    return CalibrationArguments{lo.sampling,
                                blended(lo.self, hi.self, b.t),
                                blended(lo.white, hi.white, b.t),
                                blended(lo.black, hi.black, b.t),
                                blended(lo.red, hi.red, b.t),
                                blended(lo.green, hi.green, b.t),
                                blended(lo.blue, hi.blue, b.t)};
}

Calibration calibrationAtLevel(const Calibration& c, int level) {
    if (c.byLevel.empty()) return c;
    std::vector<int> measured;
    for (const auto& band : c.byLevel) measured.push_back(band.first);
    const LevelBlend blend = blendAt(measured, level);
    const CalibrationArguments a = blendedArguments(c.byLevel, level);
    Calibration at = c;
    // With byLevel empty, a second call returns the calibration as it is, and calibrationSource,
    // which appends byLevel to measured, does not list the levels twice.
    at.byLevel.clear();
    at.savedFile = c.file;
    at.levelText = blendText(measured, level);
    at.file = c.file + " " + at.levelText;
    at.measured = measured;
    at.levels = {measured[blend.lower]};
    if (blend.between()) at.levels.push_back(measured[blend.upper]);
    // A count given by a flag was copied from c and stays; only one that came from the file gives
    // way to the level's.
    if (c.samplesFromFile) at.samples = a.sampling;
    setMeasurements(at, a);
    return at;
}

void setMeasurements(Calibration& c, const CalibrationArguments& a) {
    c.self = a.self;
    c.white = a.white;
    c.black = a.black;
    c.red = a.red;
    c.green = a.green;
    c.blue = a.blue;
}

CalibrationSource calibrationSource(const Calibration& c) {
    CalibrationSource s;
    // Tested before the values, so a saved calibration with a sample count from a flag still
    // reports "file".
    if (!c.file.empty()) {
        s.kind = "file";
        s.file = c.savedFile.empty() ? c.file : c.savedFile;
        s.size = c.size;
        s.measured = c.measured;
        for (const auto& band : c.byLevel) s.measured.push_back(band.first);
        s.levels = c.levels;
        s.levelText = c.levelText;
        s.text = c.file;
    } else if (c.samples || c.self || c.white || c.black || c.red || c.green || c.blue) {
        s.kind = "flags";
        s.text = "as the flags give it";
    } else {
        s.kind = "defaults";
        s.text = "the device's built-in defaults";
    }
    return s;
}

zelolun::PixPowerParams deviceDefaults() { return deriveParams(Calibration()).params; }

ParamsInForce deriveParams(const Calibration& c) {
    zelolun::PixPowerParamsChoice choice;
    ParamsInForce result;
    result.params = zelolun::derivePixPowerParams(
        zelolun::PixPowerParams(), c.samples.value_or(0), c.self.value_or(0.0), measured(c.white),
        measured(c.black), measured(c.red), measured(c.green), measured(c.blue), &choice);
    const zelolun::PixPowerParams& p = result.params;
    // An absent value also reaches the library as zero, so the check that one was given keeps the
    // warnings to values somebody supplied.
    if (c.samples && choice.samplingDefault) {
        result.warnings.push_back(named(c, "--samples", c.samplesFromFile, "sampling") + " " + std::to_string(*c.samples) +
                                  " is not positive; the default " + std::to_string(p.sampling) +
                                  " is in force");
    }
    if (c.self && choice.selfDefault) {
        result.warnings.push_back(named(c, "--self", !c.file.empty()) + " " + exactDouble(*c.self) + " is not positive; the default " +
                                  exactDouble(p.self) + " is in force");
    }
    // White stands for all five: the code below dereferences black, red, green and blue without
    // checking them, so they must be given together with it.
    if (!c.white) return result;  // then no measurement is given
    const std::string defaults = "the defaults r " + parameterText(p.r) + ", g " +
                                 parameterText(p.g) + ", b " + parameterText(p.b) + ", mix " +
                                 parameterText(p.mix) + " are in force";
    if (!choice.measurementsUsed) {
        const std::pair<const char*, double> given[] = {
            {"--white", *c.white}, {"--black", *c.black}, {"--red", *c.red},
            {"--green", *c.green}, {"--blue", *c.blue}};
        for (const auto& g : given) {
            // Written so that NaN, which is not greater than zero either, is named too. Only the
            // first such value in this order gets a warning, since one is enough to rule out the
            // whole set.
            if (g.second > 0) continue;
            result.warnings.push_back(named(c, g.first, !c.file.empty()) + " " + exactDouble(g.second) +
                                      " is not a positive measurement, so the calibration is "
                                      "not used; " + defaults);
            break;
        }
    } else if (choice.fault != zelolun::kCoefficientsUsable) {
        result.warnings.push_back((c.file.empty() ? std::string("the calibration") : "the calibration in " + c.file) + " (white " + exactDouble(*c.white) + ", black " +
                                  exactDouble(*c.black) + ", red " + exactDouble(*c.red) +
                                  ", green " + exactDouble(*c.green) + ", blue " +
                                  exactDouble(*c.blue) + ") is not used: " +
                                  brokenRule(choice.fault) + "; " + defaults);
    }
    return result;
}

void setThroughLibrary(const Calibration& c) {
    zelolun::setPixPowerParams(c.samples.value_or(0), c.self.value_or(0.0), measured(c.white),
                               measured(c.black), measured(c.red), measured(c.green),
                               measured(c.blue));
}

}  // namespace pixpower
