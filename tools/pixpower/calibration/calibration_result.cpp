/*
 * Builds the calibrations that a set of power readings allows and predicts the readings back from
 * them. calibrateReadings settles the level or levels, calibrates each, then adds the device's own
 * arguments and a fit at the main level. When calibrating by level, it next lends colour shape
 * from levels with content screens to those without, and last measures how well levels between
 * measured ones are served. The prediction functions read the finished result, choosing a
 * calibration for each reading through servingLevel.
 */
#include "tools/pixpower/calibration/calibration_result.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <map>
#include <set>
#include <utility>

#include "tools/pixpower/base/failure.h"
#include "tools/pixpower/base/text_format.h"
#include "tools/pixpower/calibration/calibration_screens.h"
#include "tools/pixpower/estimate/level_params.h"

namespace pixpower {

const LevelCalibration& CalibrationResult::atLevel() const {
    for (const LevelCalibration& l : levels) {
        if (l.level == level) return l;
    }
    // Reached when `level` has no entry of its own. `levels` must not be empty here, as front()
    // needs an element.
    return levels.front();
}

std::vector<int> CalibrationResult::measuredLevels() const {
    std::vector<int> measured;
    for (const LevelCalibration& l : levels) measured.push_back(l.level);
    return measured;
}

const LevelCalibration& CalibrationResult::servingLevel(int at) const {
    if (!byLevel) return atLevel();
    // measuredLevels keeps the order of `levels`, so the index found in the one is valid in the
    // other.
    return levels[nearestMeasured(measuredLevels(), at)];
}

std::vector<std::pair<int, CalibrationArguments>> recommendedByLevel(const CalibrationResult& r) {
    std::vector<std::pair<int, CalibrationArguments>> calibrated;
    for (const LevelCalibration& l : r.levels) {
        // Levels without a chosen candidate are left out, so this list can be shorter than
        // `levels` and its indices do not match.
        if (l.chosen() != nullptr) calibrated.emplace_back(l.level, l.chosen()->arguments);
    }
    return calibrated;
}

std::string recommendedSource(const CalibrationResult& r) {
    // "recommended: fit to every reading at 255 and 128, template fit at 26"
    std::vector<std::pair<std::string, std::string>> kinds;  // name, levels
    // Walking backwards puts the brightest level first. If 255 and 128 recommend a candidate named
    // A and 26 one named B, the text is "recommended: A at 255, 128; B at 26"; with a single level
    // in the result the " at " part is dropped.
    for (auto it = r.levels.rbegin(); it != r.levels.rend(); ++it) {
        if (it->chosen() == nullptr) continue;
        const std::string name = candidateName(it->chosen()->kind);
        auto known = std::find_if(kinds.begin(), kinds.end(), [&](const auto& k) { return k.first == name; });
        if (known == kinds.end()) kinds.emplace_back(name, std::to_string(it->level));
        else known->second += ", " + std::to_string(it->level);
    }
    std::string text = "recommended: ";
    for (size_t i = 0; i < kinds.size(); ++i) {
        text += (i == 0 ? "" : "; ") + kinds[i].first;
        if (r.levels.size() > 1) text += " at " + kinds[i].second;
    }
    return text;
}

namespace {

double relativeError(const zelolun::PixPowerParams& params, const CalibrationReading& reading) {
    // The difference is predicted minus measured, so a prediction above the reading counts as
    // positive.
    return percentOf(predictReading(params, reading) - reading.power, reading.power);
}

// Each measured level with calibrated levels either side, left out and served by them.
void measureBetweenLevels(CalibrationResult& r) {
    const std::vector<std::pair<int, CalibrationArguments>> calibrated = recommendedByLevel(r);
    if (calibrated.size() < 3) {
        r.betweenWhy = "it needs at least three calibrated levels, one between two others";
        return;
    }
    std::vector<double> all;
    // The lowest and highest levels are never left out, having a neighbour on one side only. With
    // 26, 128, 200 and 255 calibrated, 128 and 200 are left out in turn, each from a fresh copy of
    // the full list.
    for (size_t i = 1; i + 1 < calibrated.size(); ++i) {
        std::vector<std::pair<int, CalibrationArguments>> others = calibrated;
        others.erase(others.begin() + static_cast<std::ptrdiff_t>(i));
        const int level = calibrated[i].first;
        const DeviceVerdict served = askDevice(blendedArguments(others, level));
        std::vector<double> errors;
        for (const CalibrationReading& reading : r.readings) {
            if (reading.level == level) errors.push_back(relativeError(served.inForce, reading));
        }
        // Errors are pooled reading by reading, so the overall figure is a summary of readings and
        // not of the levels' summaries.
        all.insert(all.end(), errors.begin(), errors.end());
        const LevelCalibration* own = nullptr;
        for (const LevelCalibration& l : r.levels) {
            if (l.level == level) own = &l;
        }
        // `own` and its chosen candidate cannot be null: `level` comes from recommendedByLevel,
        // which takes only levels that have one.
        r.betweenByLevel.push_back(CalibrationResult::LevelOut{level, summarizeErrors(errors), own->chosen()->everyHeldOut});
    }
    r.betweenLevels = summarizeErrors(all);
}

// The levels measured on the integrator's screens lend their colour shape to those that
// were not, each served as the Java side would serve it from them alone.
void carryContentShape(CalibrationResult& r, const std::vector<zelolun::ChannelAverages>& templates) {
    std::vector<std::pair<int, CalibrationArguments>> content;
    // These pointers into r.levels stay valid because no level is added or removed below, and the
    // loop that changes levels skips those with content screens.
    std::vector<const LevelCalibration*> contentLevels;
    std::string levels;
    for (const LevelCalibration& l : r.levels) {
        if (l.contentScreens == 0 || l.chosen() == nullptr) continue;
        content.emplace_back(l.level, l.chosen()->arguments);
        contentLevels.push_back(&l);
        levels += (levels.empty() ? "" : ", ") + std::to_string(l.level);
    }
    if (content.empty()) return;
    std::vector<int> measured;
    for (const auto& c : content) measured.push_back(c.first);
    // Each content level's error on each template screen read there, over what white draws
    // above black there: the colour shape's error (its base power's with it, which trades
    // against the colours), as large a share of what the colours draw at a dimmer level.
    std::vector<std::map<std::string, double>> errors(contentLevels.size());
    for (size_t i = 0; i < contentLevels.size(); ++i) {
        const std::optional<double> colours = whiteAboveBlackAt(r.readings, contentLevels[i]->level);
        // Without a white-above-black figure there is nothing to divide by; the level's map stays
        // empty and gives no bias to the levels beside it.
        if (!colours) continue;
        for (const CalibrationReading& reading : r.readings) {
            if (reading.level != contentLevels[i]->level || reading.content) continue;
            // A prediction 40 above the reading, where white draws 800 above black, is stored as
            // 0.05. If a screen was read twice at the level, the later reading replaces the
            // earlier.
            errors[i][reading.screen] =
                (predictReading(contentLevels[i]->chosen()->verdict.inForce, reading) - reading.power) / *colours;
        }
    }
    for (LevelCalibration& l : r.levels) {
        // A level with content screens keeps its own shape, even when it has no chosen candidate
        // and so lends none.
        if (l.contentScreens > 0) continue;
        // `measured`, `content` and `errors` were filled in one order, so the indices of this
        // blend pick the matching error maps.
        const LevelBlend b = blendAt(measured, l.level);
        std::map<std::string, double> bias;
        for (const auto& lower : errors[b.lower]) {
            const auto upper = errors[b.upper].find(lower.first);
            // A screen gets a bias only if it has an error on both sides; one read at a single
            // side is left out rather than taken as zero.
            if (upper != errors[b.upper].end()) bias[lower.first] = blended(lower.second, upper->second, b.t);
        }
        const DeviceVerdict shape = askDevice(blendedArguments(content, l.level));
        addScaledCandidate(l, r.readings, shape.inForce, "of level" + std::string(content.size() > 1 ? "s " : " ") + levels,
                           bias, templates);
    }
}

}  // namespace

CalibrationResult calibrateReadings(const std::string& source, std::vector<CalibrationReading> readings,
                                    const CalibrationRequest& request) {
    CalibrationResult r;
    r.source = source;
    r.samples = request.samples;
    r.samplesWhy = request.samplesWhy;
    r.readings = std::move(readings);
    for (const CalibrationReading& reading : r.readings) r.usedByDevice.push_back(usedByDevice(reading));
    std::set<int> levels;
    for (const CalibrationReading& reading : r.readings) {
        // Readings at level 0 stay in r.readings and are predicted later, but make no calibration.
        // The set removes duplicates and sorts, which is what makes `levels` ascending.
        if (reading.level > 0) levels.insert(reading.level);
    }
    std::string levelList;
    for (int level : levels) levelList += (levelList.empty() ? "" : ", ") + std::to_string(level);
    r.byLevel = request.byLevel;
    r.level = request.level;
    const std::vector<zelolun::ChannelAverages> templates = uniformTemplateScreens();
    if (request.byLevel) {
        if (levels.empty()) throw Failure(source, "no readings at a level above 0 to calibrate");
        for (int level : levels) r.levels.push_back(calibrateAtLevel(r.readings, level, request.self, r.samples, templates));
        // The level the device calibration and the fit are for: 255 where it can be
        // calibrated, else the highest level that can; the others are kept either way.
        if (levels.count(r.level) == 0 || r.atLevel().chosen() == nullptr) {
            // Levels ascend, so the last assignment is the highest level with a chosen candidate.
            // Asked for 255 with 26, 128 and 200 measured, and nothing chosen at 200, the level
            // becomes 128.
            for (const LevelCalibration& l : r.levels) {
                if (l.chosen() != nullptr) r.level = l.level;
            }
            // Applies when no level has a chosen candidate and the one asked for was not measured:
            // the highest measured level is taken, so that atLevel finds an entry.
            if (levels.count(r.level) == 0) r.level = *levels.rbegin();
        }
    } else {
        if (r.level < 1 || levels.count(r.level) == 0) {
            throw Failure(source, "no readings at level " + std::to_string(r.level) + " to calibrate (" +
                                      (levelList.empty() ? std::string("none above level 0")
                                                         : "the readings are at level" + std::string(levels.size() > 1 ? "s " : " ") + levelList) +
                                      "; --level chooses one, --by-level makes one for each)");
        }
        r.levels.push_back(calibrateAtLevel(r.readings, r.level, request.self, r.samples, templates));
    }
    // Failing to make the device's own arguments is not fatal by itself, as a level may still have
    // a chosen candidate. The reason is kept for the result and for the throw below.
    try {
        r.direct = directArguments(r.readings, request.self, r.samples, r.level);
        r.directVerdict = askDevice(*r.direct);
    } catch (const Failure& failure) {
        r.directWhy = failure.reason();
    }
    // r.level may have moved above, so the fit's readings can be picked only now.
    std::vector<CalibrationReading> atLevel;
    for (const CalibrationReading& reading : r.readings) {
        if (reading.level == r.level) atLevel.push_back(reading);
    }
    r.fit = fitCalibration(atLevel, r.samples);
    if (r.fit.available) r.fitVerdict = askDevice(r.fit.arguments);
    if (!r.direct && r.atLevel().chosen() == nullptr) throw Failure(source, r.directWhy);
    // The order matters: carryContentShape may add candidates to a level, and measureBetweenLevels
    // works from the candidates then chosen.
    if (r.byLevel) {
        carryContentShape(r, templates);
        measureBetweenLevels(r);
    }
    return r;
}

namespace {

// An empty result means there is no such prediction for any reading; otherwise the length is kept,
// with NaN marking the gaps, so that entries still line up with the readings.
std::vector<double> noneIfAllNan(std::vector<double> p) {
    for (double v : p) {
        if (!std::isnan(v)) return p;
    }
    return {};
}

}  // namespace

std::vector<double> directPredictions(const CalibrationResult& r) {
    std::vector<double> p;
    for (const CalibrationReading& reading : r.readings) {
        // A reading at a level that was not calibrated is still predicted, by the calibration
        // serving it: with 26 and 128 measured by level, one at level 0 uses that of 26.
        const LevelCalibration* l = &r.servingLevel(reading.level);
        const CalibrationCandidate* device = nullptr;
        if (l != nullptr) {
            for (const CalibrationCandidate& c : l->candidates) {
                if (c.kind == CandidateKind::Device && c.available) device = &c;
            }
        }
        p.push_back(device != nullptr ? predictReading(device->verdict.inForce, reading) : NAN);
    }
    return noneIfAllNan(p);
}

std::vector<double> fitPredictions(const CalibrationResult& r) {
    std::vector<double> p;
    for (const CalibrationReading& reading : r.readings) {
        const LevelCalibration* l = &r.servingLevel(reading.level);
        // The model is used as fitted here, whereas the other two predictions use the parameters
        // in force on the device.
        p.push_back(l != nullptr && l->fit.available ? predictReading(l->fit.model, reading) : NAN);
    }
    return noneIfAllNan(p);
}

std::vector<double> recommendedPredictions(const CalibrationResult& r) {
    std::vector<double> p;
    for (const CalibrationReading& reading : r.readings) {
        const LevelCalibration* own = &r.servingLevel(reading.level);
        const CalibrationCandidate* chosen = own != nullptr ? own->chosen() : nullptr;
        p.push_back(chosen ? predictReading(chosen->verdict.inForce, reading) : NAN);
    }
    // Unlike the two functions above, this keeps one entry for each reading even when they are all
    // NaN.
    return p;
}

}  // namespace pixpower
