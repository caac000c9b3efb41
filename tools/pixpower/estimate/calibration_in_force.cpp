/*
 * Turns a calibration, whether typed as flags or read from a saved file, into the parameters in
 * force, and explains where they came from and why a default replaced a given value. A calibration
 * made level by level goes through calibrationAtLevel first, which blends the measured levels into
 * the plain given values; deriveParams and setThroughLibrary read only those values. The
 * positivity and coefficient rules are applied by the library's derivation, and the code here puts
 * its verdict into words. Nothing here keeps state of its own; setThroughLibrary changes the
 * library's.
 */
#include "tools/pixpower/estimate/calibration_in_force.h"

#include "tools/pixpower/base/text_format.h"
#include "tools/pixpower/estimate/level_params.h"

namespace pixpower {
namespace {

// Zero does not qualify as a measurement, so an absent one leaves the defaults in force.
double measured(const std::optional<double>& value) { return value.value_or(0.0); }

// What a warning calls a value: the flag, or the saved calibration's key.
std::string named(const Calibration& c, const char* flag, bool fromFile, const char* key = nullptr) {
    // The key is the flag without its two dashes, so "--white" becomes "white"; a key is passed
    // only where the two differ, as "--samples" and "sampling" do.
    if (!fromFile) return flag;
    return c.name() + ": \"" + std::string(key != nullptr ? key : flag + 2) + "\"";
}

}  // namespace

std::string brokenRule(zelolun::PixPowerCoefficientFault fault) {
    switch (fault) {
        // Equality fails too: white 1.0 and black 0.2 need more than 1.4, so red, green and blue
        // of 0.5, 0.5 and 0.3, which add up to 1.3, break it.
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
    // Same order as byLevel, so the indices blendAt returns serve for both.
    for (const auto& band : byLevel) measured.push_back(band.first);
    const LevelBlend b = blendAt(measured, level);
    const CalibrationArguments& lo = byLevel[b.lower].second;
    const CalibrationArguments& hi = byLevel[b.upper].second;
    // The sample count is a whole number and is not blended: it is the lower level's. The
    // measurements are, so at level 200 between 160 and 255 a white of 2.0 and one of 3.0 give
    // about 2.42 (40/95 of the way).
    return CalibrationArguments{lo.sampling,
                                blended(lo.self, hi.self, b.t),
                                blended(lo.white, hi.white, b.t),
                                blended(lo.black, hi.black, b.t),
                                blended(lo.red, hi.red, b.t),
                                blended(lo.green, hi.green, b.t),
                                blended(lo.blue, hi.blue, b.t)};
}

Calibration calibrationAtLevel(const Calibration& c, int level) {
    // Also true of one already taken at a level, so a second call returns it unchanged, even for
    // another level.
    if (!c.byLevel()) return c;
    const std::vector<std::pair<int, CalibrationArguments>>& byLevel = c.saved->byLevel;
    std::vector<int> measured;
    for (const auto& band : byLevel) measured.push_back(band.first);
    const LevelBlend blend = blendAt(measured, level);
    const CalibrationArguments a = blendedArguments(byLevel, level);
    Calibration at = c;
    LevelTaken taken{measured, {measured[blend.lower]}, blendText(measured, level)};
    if (blend.between()) taken.levels.push_back(measured[blend.upper]);
    at.taken = taken;
    // A count given by flag outranks the file's and survives the blending.
    if (c.samplesFromFile) at.given.samples = a.sampling;
    setMeasurements(at.given, a);
    return at;
}

void setMeasurements(GivenValues& given, const CalibrationArguments& a) {
    given.self = a.self;
    given.white = a.white;
    given.black = a.black;
    given.red = a.red;
    given.green = a.green;
    given.blue = a.blue;
}

CalibrationSource calibrationSource(const Calibration& c) {
    CalibrationSource s;
    if (!c.file.empty()) {
        s.kind = "file";
        s.file = c.file;
        if (c.saved) s.size = c.saved->size;
        // Not yet taken at a level, a file made level by level lists its measured levels but
        // leaves levels and levelText empty.
        if (c.taken) {
            s.measured = c.taken->measured;
            s.levels = c.taken->levels;
            s.levelText = c.taken->text;
        } else if (c.saved) {
            for (const auto& band : c.saved->byLevel) s.measured.push_back(band.first);
        }
        s.text = c.name();
    } else if (c.given.any()) {
        s.kind = "flags";
        s.text = "as the flags give it";
    } else {
        s.kind = "defaults";
        s.text = "the device's built-in defaults";
    }
    return s;
}

zelolun::PixPowerParams deviceDefaults() { return deriveParams(Calibration()).params; }

// Zero stands for an absent value, which the library replaces with its default. Starting from
// fresh parameters keeps anything set earlier out of the result.
ParamsInForce deriveParams(const Calibration& calibration) {
    const GivenValues& c = calibration.given;
    const bool fromFile = !calibration.file.empty();
    zelolun::PixPowerParamsChoice choice;
    ParamsInForce result;
    result.params = zelolun::derivePixPowerParams(
        zelolun::PixPowerParams(), c.samples.value_or(0), c.self.value_or(0.0), measured(c.white),
        measured(c.black), measured(c.red), measured(c.green), measured(c.blue), &choice);
    const zelolun::PixPowerParams& p = result.params;
    // Warns only where a value was given; an absent one gets the default silently. The count has
    // its own origin, since a flag may override the file's.
    if (c.samples && choice.samplingDefault) {
        result.warnings.push_back(named(calibration, "--samples", calibration.samplesFromFile, "sampling") + " " + std::to_string(*c.samples) +
                                  " is not positive; the default " + std::to_string(p.sampling) +
                                  " is in force");
    }
    if (c.self && choice.selfDefault) {
        result.warnings.push_back(named(calibration, "--self", fromFile) + " " + exactDouble(*c.self) + " is not positive; the default " +
                                  exactDouble(p.self) + " is in force");
    }
    // The five are given together or not at all: testing white alone is what allows the others to
    // be dereferenced below.
    if (!c.white) return result;  // then no measurement is given
    const std::string defaults = "the defaults r " + parameterText(p.r) + ", g " +
                                 parameterText(p.g) + ", b " + parameterText(p.b) + ", mix " +
                                 parameterText(p.mix) + " are in force";
    if (!choice.measurementsUsed) {
        const std::pair<const char*, double> given[] = {
            {"--white", *c.white}, {"--black", *c.black}, {"--red", *c.red},
            {"--green", *c.green}, {"--blue", *c.blue}};
        for (const auto& g : given) {
            // Written so that NaN, which is not greater than zero, is reported as well. Only the
            // first offender is named: black 0 with green -1 warns of black alone.
            if (g.second > 0) continue;
            result.warnings.push_back(named(calibration, g.first, fromFile) + " " + exactDouble(g.second) +
                                      " is not a positive measurement, so the calibration is "
                                      "not used; " + defaults);
            break;
        }
    } else if (choice.fault != zelolun::kCoefficientsUsable) {
        result.warnings.push_back((!fromFile ? std::string("the calibration") : "the calibration in " + calibration.name()) + " (white " + exactDouble(*c.white) + ", black " +
                                  exactDouble(*c.black) + ", red " + exactDouble(*c.red) +
                                  ", green " + exactDouble(*c.green) + ", blue " +
                                  exactDouble(*c.blue) + ") is not used: " +
                                  brokenRule(choice.fault) + "; " + defaults);
    }
    return result;
}

void setThroughLibrary(const Calibration& calibration) {
    const GivenValues& c = calibration.given;
    // Passes the raw values, not those from deriveParams, so the library applies its own rules to
    // them.
    zelolun::setPixPowerParams(c.samples.value_or(0), c.self.value_or(0.0), measured(c.white),
                               measured(c.black), measured(c.red), measured(c.green),
                               measured(c.blue));
}

}  // namespace pixpower
