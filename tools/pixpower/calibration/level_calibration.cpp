#include "tools/pixpower/calibration/level_calibration.h"

#include <cmath>
#include <map>

#include "tools/pixpower/base/failure.h"
#include "tools/pixpower/base/text_format.h"

namespace pixpower {
namespace {

double errorPercentOf(const zelolun::PixPowerParams& params, const CalibrationReading& reading) {
    return percentOf(predictReading(params, reading) - reading.power, reading.power);
}

// What the device puts in force for a fitted model, through the arguments Java would pass.
DeviceVerdict throughDevice(const zelolun::PixPowerParams& model, CalibrationArguments* arguments) {
    *arguments = argumentsFor(model);
    return askDevice(*arguments);
}

// The readings at the level a candidate of `kind` is fitted to.
std::vector<const CalibrationReading*> fittedTo(CandidateKind kind, const std::vector<const CalibrationReading*>& at) {
    std::vector<const CalibrationReading*> used;
    for (const CalibrationReading* r : at) {
        if (kind == CandidateKind::Template && r->content) continue;
        if (kind == CandidateKind::Content && !r->content) continue;
        used.push_back(r);
    }
    return used;
}

FitError errorOf(CandidateKind kind) { return kind == CandidateKind::Template ? FitError::Absolute : FitError::Relative; }

CalibrationCandidate candidate(CandidateKind kind, const std::vector<CalibrationReading>& readings,
                               const std::vector<const CalibrationReading*>& at, int level,
                               std::optional<double> self, int32_t sampling) {
    CalibrationCandidate c;
    c.kind = kind;
    if (kind == CandidateKind::Device) {
        try {
            c.arguments = directArguments(readings, self, sampling, level);
        } catch (const Failure& failure) {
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
    c.refitted = kind == CandidateKind::Every || kind == CandidateKind::Content;
    // Every refit without one reading at once, by the reading it leaves out.
    std::map<const CalibrationReading*, std::optional<zelolun::PixPowerParams>> without;
    if (c.refitted) {
        const std::vector<const CalibrationReading*> used = fittedTo(kind, at);
        std::vector<std::optional<zelolun::PixPowerParams>> each = fitPositiveLeavingEachOut(used, sampling, errorOf(kind));
        for (size_t i = 0; i < used.size(); ++i) without[used[i]] = std::move(each[i]);
    }
    std::vector<double> heldOut, residuals;
    for (const CalibrationReading* r : at) {
        if (!r->content) {
            residuals.push_back(errorPercentOf(c.verdict.inForce, *r));
            continue;
        }
        if (!c.refitted) {
            heldOut.push_back(errorPercentOf(c.verdict.inForce, *r));
            continue;
        }
        const std::optional<zelolun::PixPowerParams>& refit = without[r];
        CalibrationArguments arguments;
        heldOut.push_back(refit ? errorPercentOf(throughDevice(*refit, &arguments).inForce, *r) : NAN);
    }
    c.heldOut = summarizeErrors(heldOut);
    c.templateResiduals = summarizeErrors(residuals);
    return c;
}

bool better(const CalibrationCandidate& a, const CalibrationCandidate& b) {
    if (a.heldOut.median != b.heldOut.median) return a.heldOut.median < b.heldOut.median;
    return a.heldOut.p95 < b.heldOut.p95;
}

}  // namespace

const char* candidateName(CandidateKind kind) {
    switch (kind) {
        case CandidateKind::Device: return "device";
        case CandidateKind::Template: return "template fit";
        case CandidateKind::Every: return "fit to every reading";
        case CandidateKind::Content: return "fit to your screens";
    }
    return "";
}

std::string candidateMethod(CandidateKind kind) {
    switch (kind) {
        case CandidateKind::Device: return "the five colour readings, as the device's calibration takes them";
        case CandidateKind::Template: return "least squares on the template's screens, every parameter kept positive";
        case CandidateKind::Every: return "least squares on relative error over every reading, every parameter kept positive";
        case CandidateKind::Content: return "least squares on relative error over your own screens, every parameter kept positive";
    }
    return "";
}

ErrorStats errorAtLevel(const zelolun::PixPowerParams& params, const std::vector<CalibrationReading>& readings,
                        int level) {
    std::vector<double> percents;
    for (const CalibrationReading& r : readings) {
        if (r.level == level) percents.push_back(errorPercentOf(params, r));
    }
    return summarizeErrors(percents);
}

LevelCalibration calibrateAtLevel(const std::vector<CalibrationReading>& readings, int level,
                                  std::optional<double> self, int32_t sampling) {
    LevelCalibration l;
    l.level = level;
    std::vector<const CalibrationReading*> at;
    for (const CalibrationReading& r : readings) {
        if (r.level != level) continue;
        at.push_back(&r);
        l.contentScreens += r.content;
    }
    l.readings = at.size();
    for (CandidateKind kind : {CandidateKind::Device, CandidateKind::Template, CandidateKind::Every, CandidateKind::Content}) {
        if (kind == CandidateKind::Every && l.contentScreens == 0) continue;  // then it is the template fit
        if (kind == CandidateKind::Content && l.contentScreens == 0) continue;
        l.candidates.push_back(candidate(kind, readings, at, level, self, sampling));
    }
    const std::string screens = std::to_string(l.contentScreens) + " screen" + (l.contentScreens == 1 ? "" : "s");
    if (l.contentScreens > 0) {
        for (size_t i = 0; i < l.candidates.size(); ++i) {
            const CalibrationCandidate& c = l.candidates[i];
            if (!c.available || !c.verdict.kept || c.heldOut.count == 0) continue;
            if (!l.recommended || better(c, l.candidates[*l.recommended])) l.recommended = i;
        }
        if (l.recommended) {
            l.reason = "the smallest held-out error on your " + screens + " at level " + std::to_string(level) +
                       " among the calibrations the device keeps";
            return l;
        }
    }
    // Without them: the template fit where more than the five went into it (from the five
    // alone it is the device's calibration, rounded), else the device's where it keeps it.
    bool others = false;
    for (const CalibrationReading* r : at) others = others || (!r->content && !isDeviceCalibrationScreen(r->screen));
    auto pick = [&](CandidateKind kind, bool kept) {
        for (size_t i = 0; i < l.candidates.size() && !l.recommended; ++i) {
            const CalibrationCandidate& c = l.candidates[i];
            if (c.kind != kind || !c.available || (kept && !c.verdict.kept)) continue;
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
    pick(CandidateKind::Device, false);
    return l;
}

}  // namespace pixpower
