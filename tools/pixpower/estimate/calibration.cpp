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
    return c.file + ": \"" + std::string(key != nullptr ? key : flag + 2) + "\"";
}

}  // namespace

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

Calibration calibrationAtLevel(const Calibration& c, int level) {
    if (c.byLevel.empty()) return c;
    std::vector<int> measured;
    for (const auto& band : c.byLevel) measured.push_back(band.first);
    const auto& band = c.byLevel[nearestMeasured(measured, level)];
    Calibration at = c;
    at.byLevel.clear();
    at.file = c.file + " at level " + std::to_string(band.first);
    if (c.samplesFromFile) at.samples = band.second.sampling;
    at.self = band.second.self;
    at.white = band.second.white;
    at.black = band.second.black;
    at.red = band.second.red;
    at.green = band.second.green;
    at.blue = band.second.blue;
    return at;
}

zelolun::PixPowerParams deviceDefaults() { return deriveParams(Calibration()).params; }

ParamsInForce deriveParams(const Calibration& c) {
    zelolun::PixPowerParamsChoice choice;
    ParamsInForce result;
    result.params = zelolun::derivePixPowerParams(
        zelolun::PixPowerParams(), c.samples.value_or(0), c.self.value_or(0.0), measured(c.white),
        measured(c.black), measured(c.red), measured(c.green), measured(c.blue), &choice);
    const zelolun::PixPowerParams& p = result.params;
    if (c.samples && choice.samplingDefault) {
        result.warnings.push_back(named(c, "--samples", c.samplesFromFile, "sampling") + " " + std::to_string(*c.samples) +
                                  " is not positive; the default " + std::to_string(p.sampling) +
                                  " is in force");
    }
    if (c.self && choice.selfDefault) {
        result.warnings.push_back(named(c, "--self", !c.file.empty()) + " " + exactDouble(*c.self) + " is not positive; the default " +
                                  exactDouble(p.self) + " is in force");
    }
    if (!c.white) return result;  // then no measurement is given
    const std::string defaults = "the defaults r " + parameterText(p.r) + ", g " +
                                 parameterText(p.g) + ", b " + parameterText(p.b) + ", mix " +
                                 parameterText(p.mix) + " are in force";
    if (!choice.measurementsUsed) {
        const std::pair<const char*, double> given[] = {
            {"--white", *c.white}, {"--black", *c.black}, {"--red", *c.red},
            {"--green", *c.green}, {"--blue", *c.blue}};
        for (const auto& g : given) {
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
