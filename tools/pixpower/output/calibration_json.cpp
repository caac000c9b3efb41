/*
 * Builds the JSON document of a calibration result. ordered_json keeps keys in the order they are
 * added, so the order of the statements is the order of the output. One helper gives the shape of
 * a set of arguments with its verdict, and another that of a level, which is used both for the
 * document itself and for each entry of `by_level`. A direct or fitted calibration that does not
 * exist keeps its key, with nulls and the reason.
 */
#include <nlohmann/json.hpp>

#include <cmath>

#include "tools/pixpower/calibration/calibration_file.h"
#include "tools/pixpower/estimate/level_params.h"
#include "tools/pixpower/output/calibration_report.h"
#include "tools/pixpower/records/report_fields.h"

namespace pixpower {
namespace {

// Also writes the fitted model, so `fitted` and `in_force` have the same five keys and can be
// compared one by one.
nlohmann::ordered_json inForceJson(const zelolun::PixPowerParams& p) {
    return {{"self", p.self}, {"r", p.r}, {"g", p.g}, {"b", p.b}, {"mix", p.mix}};
}

// levelJson adds its own keys to this object or merges it into another, so a new key here must not
// share a name with those.
nlohmann::ordered_json calibrationJson(const CalibrationArguments& a, const DeviceVerdict& v) {
    return {{"arguments", argumentsJson(a)}, {"in_force", inForceJson(v.inForce)}, {"kept", v.kept},
            {"reason", v.reason}, {"java", nativeSetParamCall(a)}};
}

// "recommended" and "content" of one level, and the candidates it was chosen from.
void levelJson(nlohmann::ordered_json& doc, const LevelCalibration& l) {
    // Null when the level has no chosen candidate; the figures below that rest on one are then
    // null too.
    const CalibrationCandidate* c = l.chosen();
    if (c == nullptr) {
        doc["recommended"] = nullptr;
    } else {
        nlohmann::ordered_json rec = calibrationJson(c->arguments, c->verdict);
        // `choice` is the level's reason for this candidate; `reason`, already in `rec`, is the
        // verdict's.
        rec["level"] = l.level;
        rec["method"] = candidateName(c->kind);
        rec["choice"] = l.reason;
        doc["recommended"] = rec;
    }
    // Without content screens the figures are null, as a 0 would read as a perfect result. Both
    // arms of each choice are made ordered_json because ?: needs one type.
    doc["content"] = {{"screens", l.contentScreens},
                      {"colour_spread", l.contentScreens > 0 ? nlohmann::ordered_json(l.colourSpread) : nlohmann::ordered_json(nullptr)},
                      {"held_out", c != nullptr && l.contentScreens > 0 ? errorStatsJson(c->heldOut) : nlohmann::ordered_json(nullptr)},
                      {"held_out_by", c == nullptr || l.contentScreens == 0 ? nlohmann::ordered_json(nullptr)
                                      : nlohmann::ordered_json(c->refitted ? "leave-one-out" : "not fitted to them")}};
    nlohmann::ordered_json candidates = nlohmann::ordered_json::array();
    for (const CalibrationCandidate& candidate : l.candidates) {
        nlohmann::ordered_json j = {{"method", candidateName(candidate.kind)}, {"available", candidate.available}};
        if (candidate.available) {
            // update() overwrites keys of the same name and adds the others, so `method` and
            // `available` stay as set above.
            j.update(calibrationJson(candidate.arguments, candidate.verdict));
            j["held_out"] = errorStatsJson(candidate.heldOut);
            j["every_reading_held_out"] = errorStatsJson(candidate.everyHeldOut);
            j["wild"] = candidate.wild.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(candidate.wild);
            j["template_residuals"] = errorStatsJson(candidate.templateResiduals);
        } else {
            j["why"] = candidate.why;
        }
        candidates.push_back(j);
    }
    doc["candidates"] = candidates;
}

}  // namespace

nlohmann::ordered_json calibrationJsonDocument(const CalibrationResult& r) {
    // Worked out once for all readings; each list is either empty or indexed as r.readings is.
    const std::vector<double> direct = directPredictions(r), fit = fitPredictions(r),
                              recommended = recommendedPredictions(r);
    auto number = [](const std::vector<double>& p, size_t i) {
        // The empty test must come first, since p[i] is out of range in an empty list. NaN has no
        // form in JSON, so it becomes null here.
        return p.empty() || std::isnan(p[i]) ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(p[i]);
    };
    nlohmann::ordered_json doc;
    doc["source"] = r.source;
    doc["level"] = r.level;
    doc["samples"] = {{"count", r.samples}, {"why", r.samplesWhy}};
    if (r.direct) {
        doc["direct"] = calibrationJson(*r.direct, r.directVerdict);
    } else {
        // The keys of calibrationJson without `java`, so that a reader can test `kept` in either
        // case.
        doc["direct"] = {{"arguments", nullptr}, {"in_force", nullptr}, {"kept", false}, {"reason", r.directWhy}};
    }
    if (r.fit.available) {
        // fitVerdict is dereferenced without a test, so it must be set whenever the fit is
        // available.
        doc["fit"] = calibrationJson(r.fit.arguments, *r.fitVerdict);
        // Has to follow the assignment above, which replaces the whole `fit` object.
        doc["fit"]["fitted"] = inForceJson(r.fit.model);
        doc["fit"]["round_trip_relative_difference"] =
            r.fitVerdict->kept ? nlohmann::ordered_json(r.fit.roundTrip) : nlohmann::ordered_json(nullptr);
    } else {
        doc["fit"] = {{"arguments", nullptr}, {"in_force", nullptr}, {"kept", false}, {"reason", r.fit.why}};
    }
    // Adds `recommended`, `content` and `candidates` at the top of the document, for the level
    // calibrated at.
    levelJson(doc, r.atLevel());
    // The keys from `by_level` to `java_side` exist only in this case; they are left out, not
    // null, otherwise.
    if (r.byLevel) {
        const std::vector<int> measured = r.measuredLevels();
        nlohmann::ordered_json byLevel = nlohmann::ordered_json::array();
        for (size_t i = 0; i < r.levels.size(); ++i) {
            nlohmann::ordered_json entry = {{"level", r.levels[i].level}};
            levelJson(entry, r.levels[i]);
            // Made an object explicitly, so that a level with nothing chosen gives {} where a
            // default value would give null.
            nlohmann::ordered_json at = nlohmann::ordered_json::object();
            if (const CalibrationCandidate* c = r.levels[i].chosen()) {
                // Tries this level's chosen parameters on the readings of every measured level,
                // its own included if measured. Levels become strings because JSON object keys
                // must be.
                for (int level : measured) at[std::to_string(level)] = errorStatsJson(errorAtLevel(c->verdict.inForce, r.readings, level));
            }
            entry["error_at_levels"] = at;
            byLevel.push_back(entry);
        }
        doc["by_level"] = byLevel;
        nlohmann::ordered_json between = {{"held_out", r.betweenLevels ? errorStatsJson(*r.betweenLevels) : nlohmann::ordered_json(nullptr)}};
        if (!r.betweenLevels) between["why"] = r.betweenWhy;
        nlohmann::ordered_json outLevels = nlohmann::ordered_json::array();
        for (const CalibrationResult::LevelOut& l : r.betweenByLevel) {
            outLevels.push_back({{"level", l.level},
                                 {"median_error_percent", l.errors.median},
                                 {"p95_error_percent", l.errors.p95},
                                 {"max_error_percent", l.errors.max},
                                 {"own_median_error_percent", l.own.median}});
        }
        between["levels"] = outLevels;
        doc["between_levels"] = between;
        doc["source_by_level"] = recommendedSource(r);
        doc["java_side"] = javaSide(r);
    }
    nlohmann::ordered_json screens = nlohmann::ordered_json::array();
    // One entry per reading, in their order; usedByDevice must be as long as readings.
    for (size_t i = 0; i < r.readings.size(); ++i) {
        screens.push_back({{"screen", r.readings[i].screen},
                           {"level", r.readings[i].level},
                           {"measured", r.readings[i].power},
                           {"content", r.readings[i].content},
                           {"direct", number(direct, i)},
                           {"fit", number(fit, i)},
                           {"recommended", number(recommended, i)},
                           {"used_by_device", static_cast<bool>(r.usedByDevice[i])}});
    }
    doc["screens"] = screens;
    return doc;
}

}  // namespace pixpower
