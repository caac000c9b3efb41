/*
 * Carries a calibration from command line flags to the model's parameters. The option functions
 * bind flags to a Calibration, where a flag not given stays empty, and calibrationUsageError
 * checks that the five measurements come together or not at all. That check must pass before
 * paramsInForce, which reads all five as soon as white is present. paramsInForce returns the
 * derived parameters and explains each default that took over, while setThroughLibrary hands the
 * same inputs to the library's own setter.
 */
#include "tools/pixpower/calibration.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <cstdlib>

#include "tools/pixpower/text_format.h"

namespace pixpower {
namespace {

// Refuses what is not a finite number before CLI11 converts it.
const CLI::Validator kFinite(
    [](std::string& text) -> std::string {
        char* end = nullptr;
        const double value = strtod(text.c_str(), &end);
        // strtod stops at the first character it cannot use, so "12x" leaves `end` on the x. "nan"
        // and "1e999" are read to the end and fail only isfinite. Empty text needs its own test,
        // since `end` then already stands on the terminator. CLI11 takes a returned empty string
        // as acceptance and other text as the error.
        if (text.empty() || *end != '\0' || !std::isfinite(value)) {
            return "takes a finite number, not '" + text + "'";
        }
        return "";
    },
    "NUMBER");

// Zero does not qualify as a measurement, so an absent one leaves the defaults in force.
double measured(const std::optional<double>& value) { return value.value_or(0.0); }

bool positive(double value) { return value > 0; }

}  // namespace

void addCalibrationOptions(CLI::App& app, Calibration& c, bool withSamples) {
    if (withSamples) {
        app.add_option("--samples", c.samples, "pixels sampled per estimate (device default 800)");
    }
    app.add_option("--self", c.self, "base power, added to every estimate (default 39)")->check(kFinite);
    app.add_option("--white", c.white, "power measured with a full-screen white image")->check(kFinite);
    app.add_option("--black", c.black, "... black image")->check(kFinite);
    app.add_option("--red", c.red, "... red image")->check(kFinite);
    app.add_option("--green", c.green, "... green image")->check(kFinite);
    app.add_option("--blue", c.blue, "... blue image")->check(kFinite);
}

void addLevelOption(CLI::App& app, int& level) {
    // Without the flag CLI11 leaves `level` as it was, so the caller must set the 255 that the
    // help text names.
    app.add_option("--level", level, "backlight level, 0 to 255 (default 255)")
        ->check(CLI::Range(0, 255));
}

std::optional<std::string> calibrationUsageError(const Calibration& c) {
    const std::pair<const char*, const std::optional<double>*> measurements[] = {
        {"--white", &c.white}, {"--black", &c.black}, {"--red", &c.red},
        {"--green", &c.green}, {"--blue", &c.blue}};
    int given = 0;
    // Each flag adds 0 or 1. White and black alone give 2, and the loop below names the first one
    // missing, --red.
    for (const auto& m : measurements) given += m.second->has_value();
    if (given == 0 || given == 5) return std::nullopt;
    for (const auto& m : measurements) {
        if (!m.second->has_value()) {
            return std::string("calibration needs all five of --white --black --red --green --blue; ") +
                   m.first + " is missing";
        }
    }
    return std::nullopt;
}

zelolun::PixPowerParams paramsInForce(const Calibration& c, std::ostream& warnings) {
    // A flag left out and a flag given as 0 both arrive here as 0. The warnings below look at the
    // optionals instead, so only a value the user really gave is warned about.
    const zelolun::PixPowerParams p = zelolun::derivePixPowerParams(
        zelolun::PixPowerParams(), c.samples.value_or(0), c.self.value_or(0.0), measured(c.white),
        measured(c.black), measured(c.red), measured(c.green), measured(c.blue));
    if (c.samples && *c.samples <= 0) {
        warnings << "pixpower: warning: --samples " << *c.samples
                 << " is not positive; the default " << p.sampling << " is in force\n";
    }
    if (c.self && !positive(*c.self)) {
        warnings << "pixpower: warning: --self " << exactDouble(*c.self)
                 << " is not positive; the default " << exactDouble(p.self) << " is in force\n";
    }
    if (c.white) {  // then all five are given
        const std::pair<const char*, double> given[] = {
            {"--white", *c.white}, {"--black", *c.black}, {"--red", *c.red},
            {"--green", *c.green}, {"--blue", *c.blue}};
        // Zeros for the five measurements leave the default colour coefficients in force. Only r,
        // g, b and mix are read from this result, so the two 1s do not show in a message.
        const zelolun::PixPowerParams fallback =
            zelolun::derivePixPowerParams(zelolun::PixPowerParams(), 1, 1, 0, 0, 0, 0, 0);
        const std::string defaults = "the defaults r " + exactDouble(fallback.r) + ", g " +
                                     exactDouble(fallback.g) + ", b " + exactDouble(fallback.b) +
                                     ", mix " + exactDouble(fallback.mix) + " are in force";
        const auto notPositive = std::find_if(std::begin(given), std::end(given),
                                              [](const auto& g) { return !positive(g.second); });
        // One measurement is named even if several are not positive: the first in the order of the
        // table.
        if (notPositive != std::end(given)) {
            warnings << "pixpower: warning: " << notPositive->first << " "
                     << exactDouble(notPositive->second)
                     << " is not a positive measurement, so the calibration is not used; "
                     << defaults << "\n";
        } else if (p.r == fallback.r && p.g == fallback.g && p.b == fallback.b &&
                   p.mix == fallback.mix) {
            // All five are positive here, so coefficients that equal the defaults in all four
            // values are read as the derivation having kept them.
            warnings << "pixpower: warning: the calibration (white " << exactDouble(*c.white)
                     << ", black " << exactDouble(*c.black) << ", red " << exactDouble(*c.red)
                     << ", green " << exactDouble(*c.green) << ", blue " << exactDouble(*c.blue)
                     << ") gives colour coefficients the model cannot use; " << defaults << "\n";
        }
    }
    return p;
}

// The arguments match those of paramsInForce in order and in the 0 for what was not given; a
// change to one belongs in the other too.
void setThroughLibrary(const Calibration& c) {
    zelolun::setPixPowerParams(c.samples.value_or(0), c.self.value_or(0.0), measured(c.white),
                               measured(c.black), measured(c.red), measured(c.green),
                               measured(c.blue));
}

}  // namespace pixpower
