/*
 * Builds the candidate calibrations for one backlight level, measures how far each is off, and
 * recommends one. calibrateAtLevel gathers the level's readings, has candidate() fit and judge
 * each kind, and picks by held-out error, or by a fixed order of preference when that yields
 * nothing. Candidates are judged on the parameters askDevice reports in force, not on the raw fit,
 * so whatever the device does to the arguments counts in the error. addScaledCandidate works on a
 * LevelCalibration whose level is already set, and may replace its recommendation. Recommendations
 * are indices into the candidates vector, so its existing entries must keep their places.
 */
#include "tools/pixpower/calibration/level_calibration.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <map>
#include <utility>

#include "tools/pixpower/base/failure.h"
#include "tools/pixpower/base/text_format.h"
#include "tools/pixpower/calibration/least_squares.h"

namespace pixpower {
namespace {

// The error is taken against the measured power, so screens of low and high draw compare on one
// scale.
double errorPercentOf(const zelolun::PixPowerParams& params, const CalibrationReading& reading) {
    return percentOf(predictReading(params, reading) - reading.power, reading.power);
}

// What the device puts in force for a fitted model, through the arguments Java would pass.
DeviceVerdict throughDevice(const zelolun::PixPowerParams& model, CalibrationArguments* arguments) {
    *arguments = argumentsFor(model);
    // The arguments stay in the caller's variable, so a candidate carries the very ones it was
    // judged by; the leave-one-out refits pass a throwaway.
    return askDevice(*arguments);
}

// The readings at the level a candidate of `kind` is fitted to.
std::vector<const CalibrationReading*> fittedTo(CandidateKind kind, const std::vector<const CalibrationReading*>& at) {
    // The order of `at` is kept. candidate() calls this twice, once for the fit and once to pair
    // each refit with the reading it left out, and relies on getting the same list.
    std::vector<const CalibrationReading*> used;
    for (const CalibrationReading* r : at) {
        if (kind == CandidateKind::Template && r->content) continue;
        if (kind == CandidateKind::Content && !r->content) continue;
        used.push_back(r);
    }
    return used;
}

// The full fit and its leave-one-out refits both take their error measure from here; if they
// differed, the held-out error would describe another method than the one recommended.
FitError errorOf(CandidateKind kind) {
    if (kind == CandidateKind::Template) return FitError::Absolute;
    return kind == CandidateKind::Every ? FitError::ContentFirst : FitError::Relative;
}

// Makes the arguments for one kind, asks the device what it would put in force, then measures that
// on every reading at the level. A kind that cannot be made returns early with `why` set and
// `available` false, its statistics left at zero counts.
CalibrationCandidate candidate(CandidateKind kind, const std::vector<CalibrationReading>& readings,
                               const std::vector<const CalibrationReading*>& at, int level,
                               std::optional<double> self, int32_t sampling,
                               const std::vector<zelolun::ChannelAverages>& templateScreens) {
    CalibrationCandidate c;
    c.kind = kind;
    if (kind == CandidateKind::Device) {
        try {
            c.arguments = directArguments(readings, self, sampling, level);
        } catch (const Failure& failure) {
            // A Failure here rules out this one candidate and not the level: its reason is kept as
            // the explanation and the other kinds are still tried.
            c.why = failure.reason();
            return c;
        }
        c.verdict = askDevice(c.arguments);
    } else {
        const auto model = fitPositive(fittedTo(kind, at), sampling, errorOf(kind));
        if (!model) {
            c.why = kind == CandidateKind::Content
                        ? "it needs at least 5 of your own screens that tell the parameters apart"
                        : "the readings at the level do not tell the five parameters apart";
            return c;
        }
        c.verdict = throughDevice(*model, &c.arguments);
    }
    c.available = true;
    // Says whether heldOut comes from refits. The template fit is refitted too, but only without
    // template readings, so its content errors are plain measurements.
    c.refitted = kind == CandidateKind::Every || kind == CandidateKind::Content;
    // Every refit without one reading at once, by the reading it leaves out.
    std::map<const CalibrationReading*, std::optional<zelolun::PixPowerParams>> without;
    if (kind != CandidateKind::Device) {
        const std::vector<const CalibrationReading*> used = fittedTo(kind, at);
        std::vector<std::optional<zelolun::PixPowerParams>> each = fitPositiveLeavingEachOut(used, sampling, errorOf(kind));
        for (size_t i = 0; i < used.size(); ++i) without[used[i]] = std::move(each[i]);
    }
    // A reading the candidate was not fitted to is predicted by the calibration itself, the others
    // by the refit without them. Where that refit failed the error is NAN, not the full fit's
    // figure, which would have seen the reading.
    auto heldOutError = [&](const CalibrationReading* r) {
        const auto refit = without.find(r);
        if (refit == without.end()) return errorPercentOf(c.verdict.inForce, *r);
        CalibrationArguments arguments;
        return refit->second ? errorPercentOf(throughDevice(*refit->second, &arguments).inForce, *r) : NAN;
    };
    std::vector<double> heldOut, residuals, every, templateHeldOut;
    for (const CalibrationReading* r : at) {
        const double e = heldOutError(r);
        every.push_back(e);
        if (!r->content) {
            // Residuals use the full calibration even on readings it was fitted to, so for the
            // template fit they can be smaller than the held-out errors beside them.
            residuals.push_back(errorPercentOf(c.verdict.inForce, *r));
            templateHeldOut.push_back(e);
        } else {
            heldOut.push_back(e);
        }
    }
    c.heldOut = summarizeErrors(heldOut);
    c.templateResiduals = summarizeErrors(residuals);
    c.everyHeldOut = summarizeErrors(every);
    c.templateHeldOut = summarizeErrors(templateHeldOut);
    c.wild = wildness(c.verdict.inForce, at, level, templateScreens);
    return c;
}

// On every reading, held out: the median and the 95th percentile weigh alike, so that a
// calibration that is good on most screens and absurd on a few loses; the template's
// screens, which users never see, weigh a tenth (a calibration fitted to them is exact on
// them however far off it is on content, and the sanity check already bars the absurd).
constexpr double kTemplateScoreWeight = 0.1;

// Lower is better. Content errors with median 3 and p95 9, and template ones with 10 and 20, score
// 12 + 0.1 * 30 = 15. A group without readings adds 0.
double score(const CalibrationCandidate& c) {
    auto part = [](const ErrorStats& e) { return e.count > 0 ? e.median + e.p95 : 0.0; };
    return part(c.heldOut) + kTemplateScoreWeight * part(c.templateHeldOut);
}

// The worst single error settles equal scores. The comparison is strict, so on a full tie the
// candidate found first stays.
bool better(const CalibrationCandidate& a, const CalibrationCandidate& b) {
    if (score(a) != score(b)) return score(a) < score(b);
    return a.everyHeldOut.max < b.everyHeldOut.max;
}

// The former rule, on the content screens alone: what a fit to near-grey screens wins.
bool betterOnContent(const CalibrationCandidate& a, const CalibrationCandidate& b) {
    if (a.heldOut.median != b.heldOut.median) return a.heldOut.median < b.heldOut.median;
    return a.heldOut.p95 < b.heldOut.p95;
}

}  // namespace

// Returns the first objection found, the readings at the level being checked before the template
// screens. With readings from 100 to 800 and a factor of 2, any prediction above 1600 is wild, and
// so is one below 50 for a screen that was read.
std::string wildness(const zelolun::PixPowerParams& params, const std::vector<const CalibrationReading*>& at, int level,
                     const std::vector<zelolun::ChannelAverages>& templateScreens) {
    double lo = INFINITY, hi = 0;
    for (const CalibrationReading* r : at) {
        if (r->power > 0) lo = std::min(lo, r->power);
        hi = std::max(hi, r->power);
    }
    // Without a positive reading there is no range to compare with. Past this point some reading
    // was above 0, so lo is finite.
    if (hi <= 0) return "";
    // A screen not read at the level may lie below every reading (black below content), but
    // not above them all many times over.
    auto check = [&](const zelolun::ChannelAverages& averages, const std::string& screen, bool read) -> std::string {
        const double p = zelolun::evaluatePixPowerModel(averages, static_cast<uint8_t>(level), params);
        if (p <= 0) return "it predicts " + significant(p) + " for " + screen;
        if (p > kFarOutside * hi || (read && p < lo / kFarOutside)) {
            return "it predicts " + significant(p) + " for " + screen + ", far outside the readings' " + significant(lo) +
                   " to " + significant(hi);
        }
        return "";
    };
    for (const CalibrationReading* r : at) {
        const std::string why = check(r->averages, excerpt(r->screen), true);
        if (!why.empty()) return why;
    }
    for (const zelolun::ChannelAverages& averages : templateScreens) {
        const std::string why = check(averages, "a template screen (" + std::to_string(averages.red) + ", " +
                                                    std::to_string(averages.green) + ", " + std::to_string(averages.blue) + ")",
                                     false);
        if (!why.empty()) return why;
    }
    return "";
}


// Keeps the proportions of the shape's colour coefficients and fits just two numbers to the level:
// a base power and a common scale. The line runs through (colour term, power) pairs, so its offset
// is the new self and its slope the scale.
void addScaledCandidate(LevelCalibration& l, const std::vector<CalibrationReading>& readings,
                        const zelolun::PixPowerParams& shape, const std::string& from,
                        const std::map<std::string, double>& bias,
                        const std::vector<zelolun::ChannelAverages>& templateScreens) {
    std::vector<const CalibrationReading*> at;
    for (const CalibrationReading& r : readings) {
        if (r.level == l.level) at.push_back(&r);
    }
    // With self at 0 the model yields the colour part alone, which is the x of the line; left in,
    // the old base power would be scaled along with the colours.
    zelolun::PixPowerParams colourOnly = shape;
    colourOnly.self = 0;
    auto term = [&](const CalibrationReading& r) {
        return zelolun::evaluatePixPowerModel(r.averages, static_cast<uint8_t>(r.level), colourOnly);
    };
    // A fit of (50, 1.2) sets self to 50 and turns a coefficient of 2 into 2.4; the other
    // parameters stay as in the shape.
    auto model = [&](const std::pair<double, double>& fit) {
        zelolun::PixPowerParams p = shape;
        p.self = fit.first;
        p.r *= fit.second, p.g *= fit.second, p.b *= fit.second, p.mix *= fit.second;
        return p;
    };
    std::vector<std::pair<double, double>> rows;
    const std::optional<double> colours = whiteAboveBlackAt(readings, l.level);
    for (const CalibrationReading* r : at) {
        const auto known = bias.find(r->screen);
        // The bias is a fraction of the white-above-black difference. With 0.05 and a difference
        // of 800, a reading of 500 is matched as 540.
        rows.emplace_back(term(*r), r->power + (known != bias.end() && colours ? known->second * *colours : 0));
    }
    CalibrationCandidate c;
    c.kind = CandidateKind::Scaled;
    // Three rows at least, because leaving one out below must still leave two points for a line.
    const auto fit = rows.size() >= 3 ? relativeLine(rows, 1e-12) : std::nullopt;
    if (!fit || fit->second <= 0) {
        // The candidate is stored even when it fails, so that its reason can be shown; the earlier
        // recommendation stands.
        c.why = "the readings at the level do not give a positive scale";
        l.candidates.push_back(c);
        return;
    }
    c.available = true;
    c.verdict = throughDevice(model(*fit), &c.arguments);
    std::vector<double> every;
    // rows and `at` run in parallel, so index i is the same reading in both. The refit is fitted
    // to bias-shifted powers, but its error is taken against the power as measured.
    for (size_t i = 0; i < at.size(); ++i) {
        std::vector<std::pair<double, double>> others = rows;
        others.erase(others.begin() + static_cast<std::ptrdiff_t>(i));
        const auto refit = relativeLine(others, 1e-12);
        CalibrationArguments arguments;
        every.push_back(refit ? errorPercentOf(throughDevice(model(*refit), &arguments).inForce, *at[i]) : NAN);
    }
    c.everyHeldOut = summarizeErrors(every);
    c.templateResiduals = errorAtLevel(c.verdict.inForce, readings, l.level);
    c.wild = wildness(c.verdict.inForce, at, l.level, templateScreens);
    l.candidates.push_back(c);
    // Replaces any earlier recommendation without comparing errors; being kept by the device and
    // sane is enough. The index is taken after the push, so it points at this candidate.
    if (c.verdict.kept && c.wild.empty()) {
        l.recommended = l.candidates.size() - 1;
        l.reason = "none of your own screens were measured here: the colour shape " + from +
                   " learnt from them, with its scale and the base power fitted to the readings here";
    }
}

// A result is always above 0. Equal or reversed readings give nothing, and addScaledCandidate then
// leaves the bias out.
std::optional<double> whiteAboveBlackAt(const std::vector<CalibrationReading>& readings, int level) {
    const std::optional<double> black = templateReadingAt(readings, "black", level), white = templateReadingAt(readings, "white", level);
    if (!black || !white || !(*white - *black > 0)) return std::nullopt;
    return *white - *black;
}

const char* candidateName(CandidateKind kind) {
    switch (kind) {
        case CandidateKind::Device: return "device";
        case CandidateKind::Template: return "template fit";
        case CandidateKind::Every: return "fit to every reading";
        case CandidateKind::Content: return "fit to your screens";
        case CandidateKind::Scaled: return "your screens' fit, scaled";
    }
    // Reached only by a value outside the enum. The switch has no default, so compilers that check
    // enum switches can report a kind added without a name.
    return "";
}

std::string candidateMethod(CandidateKind kind) {
    switch (kind) {
        case CandidateKind::Device: return "the five colour readings, as the device's calibration takes them";
        case CandidateKind::Template: return "least squares on the template's screens, every parameter kept positive";
        case CandidateKind::Every: return "least squares on relative error over every reading, every parameter kept positive";
        case CandidateKind::Content: return "least squares on relative error over your own screens, every parameter kept positive";
        case CandidateKind::Scaled:
            return "the colour coefficients of the levels measured on your screens, interpolated to this level, "
                   "scaled and with the base power fitted to the readings here";
    }
    return "";
}

// Takes the parameters as given, without asking the device, so callers wanting the device's
// behaviour pass what it puts in force. Nothing is refitted, so readings that shaped the
// parameters count too.
ErrorStats errorAtLevel(const zelolun::PixPowerParams& params, const std::vector<CalibrationReading>& readings,
                        int level) {
    std::vector<double> percents;
    for (const CalibrationReading& r : readings) {
        if (r.level == level) percents.push_back(errorPercentOf(params, r));
    }
    return summarizeErrors(percents);
}

LevelCalibration calibrateAtLevel(const std::vector<CalibrationReading>& readings, int level,
                                  std::optional<double> self, int32_t sampling,
                                  const std::vector<zelolun::ChannelAverages>& templateScreens) {
    LevelCalibration l;
    l.level = level;
    // These pointers reach into the caller's readings and serve as map keys in candidate().
    // atLevel holds copies for fitCalibration; pointers into it would break as it grows.
    std::vector<const CalibrationReading*> at;
    std::vector<CalibrationReading> atLevel;
    std::vector<double> spreads;
    for (const CalibrationReading& r : readings) {
        if (r.level != level) continue;
        at.push_back(&r);
        atLevel.push_back(r);
        l.contentScreens += r.content;
        if (r.content) {
            const uint32_t a[3] = {r.averages.red, r.averages.green, r.averages.blue};
            // Averages of (200, 180, 150) spread 50. The conversion to double comes before the
            // subtraction.
            spreads.push_back(double(*std::max_element(a, a + 3)) - double(*std::min_element(a, a + 3)));
        }
    }
    l.readings = at.size();
    l.colourSpread = spreads.empty() ? 0 : summarizeErrors(spreads).median;
    l.fit = fitCalibration(atLevel, sampling);
    if (l.fit.available) l.fitVerdict = askDevice(l.fit.arguments);
    for (CandidateKind kind : {CandidateKind::Device, CandidateKind::Template, CandidateKind::Every, CandidateKind::Content}) {
        if (kind == CandidateKind::Every && l.contentScreens == 0) continue;  // then it is the template fit
        if (kind == CandidateKind::Content && l.contentScreens == 0) continue;
        l.candidates.push_back(candidate(kind, readings, at, level, self, sampling, templateScreens));
    }
    // The full bar for a recommendation: it could be made, the device keeps it, and no prediction
    // is wild.
    auto eligible = [&](const CalibrationCandidate& c) { return c.available && c.verdict.kept && c.wild.empty(); };
    if (l.contentScreens > 0) {
        for (size_t i = 0; i < l.candidates.size(); ++i) {
            const CalibrationCandidate& c = l.candidates[i];
            if (!eligible(c) || c.everyHeldOut.count == 0) continue;
            if (!l.recommended || better(c, l.candidates[*l.recommended])) l.recommended = i;
        }
        for (size_t i = 0; i < l.candidates.size(); ++i) {
            const CalibrationCandidate& c = l.candidates[i];
            // The sanity test is left out on purpose of this comparison: it shows what content
            // error alone would choose among the calibrations the device keeps.
            if (!c.available || !c.verdict.kept || c.heldOut.count == 0) continue;
            if (!l.preferredOnContent || betterOnContent(c, l.candidates[*l.preferredOnContent])) l.preferredOnContent = i;
        }
        // Survives only where the two rules disagree and the screens are near grey: a median
        // spread of 8 keeps it, one of 12 drops it.
        if (l.preferredOnContent == l.recommended || l.colourSpread >= kLittleColourSpread) l.preferredOnContent.reset();
        // When no candidate passed, control falls through to the order of preference below, which
        // is why its reason has a second wording for levels that do have content screens.
        if (l.recommended) {
            l.reason = "the smallest held-out error over all " + std::to_string(l.readings) + " readings at level " +
                       std::to_string(level) + " (median plus p95, the template's weighing a tenth) among the "
                       "calibrations the device keeps that predict every screen sanely";
            return l;
        }
    }
    // Without them: the template fit where more than the five went into it (from the five
    // alone it is the device's calibration, rounded), else the device's where it keeps it.
    bool others = false;
    for (const CalibrationReading* r : at) others = others || (!r->content && !isDeviceCalibrationScreen(r->screen));
    // Does nothing once a recommendation exists, so the calls below form a list of preferences
    // whose order decides the result.
    auto pick = [&](CandidateKind kind, bool strict) {
        for (size_t i = 0; i < l.candidates.size() && !l.recommended; ++i) {
            const CalibrationCandidate& c = l.candidates[i];
            if (c.kind != kind || !c.available || (strict && !eligible(c))) continue;
            l.recommended = i;
            l.reason = std::string(kind == CandidateKind::Template ? "the fit to the template's screens"
                                                                   : "the device's own calibration") +
                       (l.contentScreens == 0 ? ", there being none of your own screens at this level"
                                              : ", no calibration the device keeps having been measured on your screens");
        }
    };
    if (others) pick(CandidateKind::Template, true);
    pick(CandidateKind::Device, true);
    pick(CandidateKind::Template, true);
    // The last resort drops the bar: the device's calibration is taken even if refused or wild, as
    // long as it could be made. Otherwise recommended stays empty and chosen() returns nullptr.
    pick(CandidateKind::Device, false);
    return l;
}

}  // namespace pixpower
