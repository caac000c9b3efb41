#include "tools/pixpower/output/calibration_report.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <set>

#include "tools/pixpower/base/failure.h"
#include "tools/pixpower/base/text_format.h"
#include "tools/pixpower/output/report_fields.h"
#include "tools/pixpower/output/whole_file.h"
#include "tools/pixpower/base/error_stats.h"
#include "tools/pixpower/estimate/level_params.h"

namespace pixpower {
namespace {

double relativePercent(double predicted, double measured) { return percentOf(predicted - measured, measured); }

// Median and maximum of |relative residual| over the readings the device did not use.
ErrorStats residualsElsewhere(const CalibrationReport& r, const std::vector<double>& predicted) {
    std::vector<double> percents;
    for (size_t i = 0; i < r.readings.size(); ++i) {
        if (!r.usedByDevice[i]) percents.push_back(relativePercent(predicted[i], r.readings[i].power));
    }
    return summarizeErrors(percents);
}

nlohmann::ordered_json argumentsJson(const CalibrationArguments& a) {
    return {{"sampling", a.sampling}, {"self", a.self},   {"white", a.white}, {"black", a.black},
            {"red", a.red},           {"green", a.green}, {"blue", a.blue}};
}

nlohmann::ordered_json inForceJson(const zelolun::PixPowerParams& p) {
    return {{"self", p.self}, {"r", p.r}, {"g", p.g}, {"b", p.b}, {"mix", p.mix}};
}

std::string verdictText(const DeviceVerdict& v) {
    return v.kept ? "the device keeps them" : v.reason;
}

}  // namespace

const LevelCalibration& CalibrationReport::atLevel() const {
    for (const LevelCalibration& l : levels) {
        if (l.level == level) return l;
    }
    return levels.front();
}

std::vector<int> CalibrationReport::measuredLevels() const {
    std::vector<int> measured;
    for (const LevelCalibration& l : levels) measured.push_back(l.level);
    return measured;
}

std::vector<double> directPredictions(const CalibrationReport& r) {
    std::vector<double> p;
    if (!r.direct) return p;
    for (const CalibrationReading& reading : r.readings) p.push_back(predictReading(r.directVerdict.inForce, reading));
    return p;
}

std::vector<double> fitPredictions(const CalibrationReport& r) {
    std::vector<double> p;
    if (!r.fit.available) return p;
    for (const CalibrationReading& reading : r.readings) p.push_back(predictReading(r.fit.model, reading));
    return p;
}

namespace {

// The calibration that serves `level`: with byLevel, the nearest measured level's.
const LevelCalibration& servingLevel(const CalibrationReport& r, int level) {
    if (!r.byLevel) return r.atLevel();
    const std::vector<int> measured = r.measuredLevels();
    return r.levels[nearestMeasured(measured, level)];
}

std::string statsText(const ErrorStats& e) {
    if (e.count == 0) return "-";
    return percent(e.median) + " / " + percent(e.p95) + " / " + percent(e.max);
}

std::string screensText(size_t n) { return std::to_string(n) + " screen" + (n == 1 ? "" : "s"); }

}  // namespace

std::vector<double> recommendedPredictions(const CalibrationReport& r) {
    std::vector<double> p;
    for (const CalibrationReading& reading : r.readings) {
        const CalibrationCandidate* chosen = servingLevel(r, reading.level).chosen();
        p.push_back(chosen ? predictReading(chosen->verdict.inForce, reading) : NAN);
    }
    return p;
}

std::string nativeSetParamCall(const CalibrationArguments& a) {
    return "nativeSetParam(" + std::to_string(a.sampling) + ", " + exactDouble(a.self) + ", " +
           exactDouble(a.white) + ", " + exactDouble(a.black) + ", " + exactDouble(a.red) + ", " +
           exactDouble(a.green) + ", " + exactDouble(a.blue) + ")";
}

std::string javaSide(const CalibrationReport& r) {
    // The levels that have a calibration serve the others, as the saved file's by_level
    // does: a measured level that could not be calibrated takes its neighbours'.
    std::vector<const LevelCalibration*> calibrated;
    std::string missing;
    for (const LevelCalibration& l : r.levels) {
        if (l.chosen() != nullptr) calibrated.push_back(&l);
        else missing += (missing.empty() ? "" : ", ") + std::to_string(l.level);
    }
    std::vector<int> measured;
    for (const LevelCalibration* l : calibrated) measured.push_back(l->level);
    if (measured.empty()) return "";
    const std::vector<std::pair<int, int>> bands = levelBands(measured);
    std::string text;
    for (size_t i = 0; i < calibrated.size(); ++i) {
        const std::string call = "ExtBatteryStats." + nativeSetParamCall(calibrated[i]->chosen()->arguments) + ";";
        const bool last = i + 1 == calibrated.size();
        text += std::string(i == 0 ? (last ? "" : "if") : last ? "else" : "else if");
        if (!last) text += " (level <= " + std::to_string(bands[i].second) + ")";
        text += std::string(text.empty() || text.back() == '\n' ? "" : " ") + call + "  // levels " +
                std::to_string(bands[i].first) + " to " + std::to_string(bands[i].second) + ", calibrated at " +
                std::to_string(calibrated[i]->level) + "\n";
    }
    if (!missing.empty()) text += "// no calibration could be made at level " + missing + "; the nearest calibrated level serves it\n";
    return text;
}

std::vector<std::string> calibrationWarnings(const CalibrationReport& r) {
    std::vector<std::string> warnings;
    for (const LevelCalibration& l : r.levels) {
        const CalibrationCandidate* c = l.chosen();
        const std::string at = "at level " + std::to_string(l.level) + ": ";
        if (c == nullptr) {
            warnings.push_back(at + "no calibration could be made from the readings there");
            continue;
        }
        if (!c->verdict.kept) warnings.push_back(at + "the recommended calibration is refused by the device (" + c->verdict.reason + ")");
        if (l.contentScreens == 0) continue;
        if (l.contentScreens < 10) {
            warnings.push_back(at + "only " + screensText(l.contentScreens) +
                               " of your own make the held-out figure loose; a few dozen make it firm");
        }
        const ErrorStats& t = c->templateResiduals;
        if (t.count > 0 && c->heldOut.count > 0 && c->heldOut.median > 2 * t.median + 1) {
            warnings.push_back(at + "on your screens the calibration is " + percent(c->heldOut.median) +
                               " off (median, held out) where the template's screens are " + percent(t.median) +
                               ": uniform screens cannot show what averaging the channels before squaring does "
                               "to mixed content; the figure on your screens is the one to trust");
        }
    }
    return warnings;
}

namespace {

std::string verdictLine(const DeviceVerdict& v) {
    return "in force: " + parametersLine(v.inForce).substr(12) + "; " + verdictText(v);
}

// The level's recommended calibration, its figures, and the others it was chosen from.
void writeLevelSection(std::ostream& out, const CalibrationReport& r, const LevelCalibration& l) {
    out << "level " << l.level << " (" << l.readings << " reading" << (l.readings == 1 ? "" : "s");
    if (l.contentScreens > 0) out << ", " << l.contentScreens << " of them your own screens";
    out << "):\n";
    const CalibrationCandidate* c = l.chosen();
    if (c == nullptr) {
        out << "  no calibration: ";
        for (const CalibrationCandidate& candidate : l.candidates) out << candidateName(candidate.kind) << ": " << candidate.why << "; ";
        out << "\n\n";
        return;
    }
    out << "  recommended: " << candidateName(c->kind) << " (" << candidateMethod(c->kind) << "), " << l.reason << "\n";
    if (l.contentScreens > 0) {
        out << "  error on your " << screensText(l.contentScreens) << ", held out: median " << percent(c->heldOut.median)
            << ", p95 " << percent(c->heldOut.p95) << ", max " << percent(c->heldOut.max) << "\n";
        out << "    (" << (c->refitted ? "leave-one-out: each screen predicted by the calibration fitted without it"
                                       : "this calibration uses none of your screens, so each is one it has not seen")
            << "; the device's estimate from " << r.samples << " samples against the reading)\n";
    } else {
        out << "  error on real screens: unknown. Uniform screens cannot show what averaging the channels before\n"
               "    squaring does to mixed content: add rows for screenshots of the phone's own screens (see\n"
               "    the template) to measure it.\n";
    }
    out << "  ExtBatteryStats." << nativeSetParamCall(c->arguments) << ";\n";
    out << "  " << verdictLine(c->verdict) << "\n";
    if (c->templateResiduals.count > 0) {
        out << "  on the template's screens at this level: median " << percent(c->templateResiduals.median) << ", max "
            << percent(c->templateResiduals.max) << "\n";
    }
    std::string elsewhere;
    std::set<int> levels;
    for (const CalibrationReading& reading : r.readings) {
        if (reading.level != l.level) levels.insert(reading.level);
    }
    for (auto it = levels.rbegin(); it != levels.rend(); ++it) {
        const ErrorStats e = errorAtLevel(c->verdict.inForce, r.readings, *it);
        if (e.count == 0) continue;
        elsewhere += (elsewhere.empty() ? "" : ", ") + std::to_string(*it) + ": median " + percent(e.median);
    }
    if (!elsewhere.empty()) {
        out << "  at the other measured levels: " << elsewhere
            << (r.byLevel ? "" : " (a calibration holds at its own level: --by-level makes one for each)") << "\n";
    }
    char line[256];
    auto row = [&](const char* name, const char* kept, const std::string& yours, const std::string& templ) {
        if (l.contentScreens > 0) snprintf(line, sizeof(line), "  %-22s %-4s %-30s %s\n", name, kept, yours.c_str(), templ.c_str());
        else snprintf(line, sizeof(line), "  %-22s %-4s %s\n", name, kept, templ.c_str());
        out << line;
    };
    row("calibrations here", "kept", "your screens median/p95/max", "template median/p95/max");
    for (const CalibrationCandidate& candidate : l.candidates) {
        if (!candidate.available) {
            snprintf(line, sizeof(line), "  %-22s none: %s\n", candidateName(candidate.kind), candidate.why.c_str());
            out << line;
        } else {
            row(candidateName(candidate.kind), candidate.verdict.kept ? "yes" : "no", statsText(candidate.heldOut),
                statsText(candidate.templateResiduals));
        }
    }
    out << "\n";
}

// With byLevel: every level's calibration against every measured level, and the Java side.
void writeByLevel(std::ostream& out, const CalibrationReport& r) {
    const std::vector<int> measured = r.measuredLevels();
    const std::vector<std::pair<int, int>> bands = levelBands(measured);
    out << "each level's recommended calibration (rows) at every measured level (columns), median |error|:\n";
    std::string head = "  made at  serves      ";
    for (int level : measured) {
        char cell[32];
        snprintf(cell, sizeof(cell), "%9s", ("at " + std::to_string(level)).c_str());
        head += cell;
    }
    out << head << "\n";
    for (size_t i = 0; i < r.levels.size(); ++i) {
        char cell[64];
        snprintf(cell, sizeof(cell), "  %-8d %-11s ", r.levels[i].level,
                 (std::to_string(bands[i].first) + " to " + std::to_string(bands[i].second)).c_str());
        std::string row = cell;
        const CalibrationCandidate* c = r.levels[i].chosen();
        for (int level : measured) {
            const ErrorStats e = c ? errorAtLevel(c->verdict.inForce, r.readings, level) : ErrorStats{0, 0, 0, 0};
            snprintf(cell, sizeof(cell), "%9s", e.count > 0 ? percent(e.median, 1).c_str() : "-");
            row += cell;
        }
        out << row << "\n";
    }
    out << "\nthe Java side: call nativeSetParam again whenever the backlight crosses into another band\n";
    std::string java = javaSide(r), indented;
    for (size_t from = 0; from < java.size();) {
        const size_t end = java.find('\n', from);
        indented += "  " + java.substr(from, end - from + 1);
        from = end + 1;
    }
    out << indented << "\n";
}

}  // namespace

static void writeCalibrationTable(std::ostream& out, const CalibrationReport& r) {
    const std::vector<double> direct = directPredictions(r), fit = fitPredictions(r),
                              recommended = recommendedPredictions(r);
    std::set<int> levels;
    size_t content = 0;
    for (const CalibrationReading& reading : r.readings) {
        levels.insert(reading.level);
        content += reading.content;
    }
    std::string levelList;
    for (int level : levels) levelList += (levelList.empty() ? "" : ", ") + std::to_string(level);
    out << r.source << ": " << r.readings.size() << " readings at level" << (levels.size() == 1 ? " " : "s ") << levelList;
    if (content > 0) out << ", " << content << " of them your own screens";
    out << "\nsamples: " << r.samples << ", " << r.samplesWhy << "\n\n";
    if (r.byLevel) {
        for (const LevelCalibration& l : r.levels) writeLevelSection(out, r, l);
        writeByLevel(out, r);
    } else {
        writeLevelSection(out, r, r.atLevel());
    }
    if (r.direct) {
        out << "device calibration (the five colour readings at level " << r.level;
        if (r.level != 255) out << ", stretched to full backlight";
        out << ", self " << parameterText(r.direct->self) << "):\n";
        out << "  " << nativeSetParamCall(*r.direct) << "\n";
        out << "  " << verdictLine(r.directVerdict) << "\n\n";
    } else {
        out << "device calibration: none (" << r.directWhy << ")\n\n";
    }
    if (r.fit.available) {
        size_t used = 0;
        for (const CalibrationReading& reading : r.readings) used += reading.level == r.level;
        out << "fit of self, r, g, b and mix to all " << used << " readings at level " << r.level
            << " (least squares; black taken as the fitted self):\n";
        out << "  " << nativeSetParamCall(r.fit.arguments) << "\n";
        out << "  " << verdictLine(*r.fitVerdict) << "\n";
        if (r.fitVerdict->kept) {
            char roundTrip[64];
            snprintf(roundTrip, sizeof(roundTrip), "%.1e", r.fit.roundTrip);
            out << "  through the device's derivation the coefficients come back "
                << (r.fit.roundTrip == 0 ? std::string("exactly") : std::string("within ") + roundTrip + " of themselves")
                << "\n";
        }
        out << "\n";
    } else {
        out << "no fit: " << r.fit.why << "\n\n";
    }
    char line[512];
    snprintf(line, sizeof(line), "%-24s %5s %10s %10s %9s %10s %9s %10s %9s\n", "screen", "level", "measured",
             "device", "diff", "fit", "diff", "recomm.", "diff");
    out << line;
    auto cells = [&](const std::vector<double>& p, size_t i, double measured) {
        if (p.empty() || std::isnan(p[i])) return std::make_pair(std::string("-"), std::string("-"));
        return std::make_pair(significant(p[i]), signedPercent(relativePercent(p[i], measured)));
    };
    for (size_t i = 0; i < r.readings.size(); ++i) {
        const CalibrationReading& reading = r.readings[i];
        std::string name = printable(reading.screen);
        if (name.size() > 23) name = "..." + name.substr(name.size() - 20);
        name += r.usedByDevice[i] ? "*" : reading.content ? "+" : "";
        const auto d = cells(direct, i, reading.power), f = cells(fit, i, reading.power),
                   c = cells(recommended, i, reading.power);
        snprintf(line, sizeof(line), "%-24s %5d %10s %10s %9s %10s %9s %10s %9s\n", name.c_str(), reading.level,
                 significant(reading.power).c_str(), d.first.c_str(), d.second.c_str(), f.first.c_str(),
                 f.second.c_str(), c.first.c_str(), c.second.c_str());
        out << line;
    }
    out << "* used by the device's calibration" << (content > 0 ? "; + your own screen" : "") << "\n";
    std::vector<double> percents;
    ErrorStats d{0, 0, 0, 0};
    if (!direct.empty()) d = residualsElsewhere(r, direct);
    if (!direct.empty() && d.count == 0) {
        out << "no readings beside the five, so nothing checks the model elsewhere\n";
        return;
    }
    const ErrorStats f = fit.empty() ? ErrorStats{0, 0, 0, 0} : residualsElsewhere(r, fit);
    const size_t others = direct.empty() ? f.count : d.count;
    if (others > 0) {
        out << "|relative residual| on the " << others << (others == 1 ? " reading" : " readings")
            << " the device's calibration does not use:";
        if (!direct.empty()) out << " device median " << percent(d.median) << ", max " << percent(d.max) << ";";
        if (!fit.empty()) out << " fit median " << percent(f.median) << ", max " << percent(f.max);
        out << "\n";
    }
    size_t zeros = 0;
    for (size_t i = 0; i < r.readings.size(); ++i) zeros += !r.usedByDevice[i] && r.readings[i].power == 0;
    if (zeros > 0) {
        out << zeros << " reading" << (zeros == 1 ? " of 0 is" : "s of 0 are")
            << " left out of those figures: a relative residual needs a reading above 0\n";
    }
}

namespace {

nlohmann::ordered_json statsJson(const ErrorStats& e) {
    if (e.count == 0) return nullptr;
    return {{"median_error_percent", e.median}, {"p95_error_percent", e.p95}, {"max_error_percent", e.max}};
}

nlohmann::ordered_json calibrationJson(const CalibrationArguments& a, const DeviceVerdict& v) {
    return {{"arguments", argumentsJson(a)}, {"in_force", inForceJson(v.inForce)}, {"kept", v.kept},
            {"reason", v.reason}, {"java", nativeSetParamCall(a)}};
}

// "recommended" and "content" of one level, and the candidates it was chosen from.
void levelJson(nlohmann::ordered_json& doc, const LevelCalibration& l) {
    const CalibrationCandidate* c = l.chosen();
    if (c == nullptr) {
        doc["recommended"] = nullptr;
    } else {
        nlohmann::ordered_json rec = calibrationJson(c->arguments, c->verdict);
        rec["level"] = l.level;
        rec["method"] = candidateName(c->kind);
        rec["choice"] = l.reason;
        doc["recommended"] = rec;
    }
    doc["content"] = {{"screens", l.contentScreens},
                      {"held_out", c != nullptr && l.contentScreens > 0 ? statsJson(c->heldOut) : nlohmann::ordered_json(nullptr)},
                      {"held_out_by", c == nullptr || l.contentScreens == 0 ? nlohmann::ordered_json(nullptr)
                                      : nlohmann::ordered_json(c->refitted ? "leave-one-out" : "not fitted to them")}};
    nlohmann::ordered_json candidates = nlohmann::ordered_json::array();
    for (const CalibrationCandidate& candidate : l.candidates) {
        nlohmann::ordered_json j = {{"method", candidateName(candidate.kind)}, {"available", candidate.available}};
        if (candidate.available) {
            j.update(calibrationJson(candidate.arguments, candidate.verdict));
            j["held_out"] = statsJson(candidate.heldOut);
            j["template_residuals"] = statsJson(candidate.templateResiduals);
        } else {
            j["why"] = candidate.why;
        }
        candidates.push_back(j);
    }
    doc["candidates"] = candidates;
}

}  // namespace

static void writeCalibrationJson(std::ostream& out, const CalibrationReport& r) {
    const std::vector<double> direct = directPredictions(r), fit = fitPredictions(r),
                              recommended = recommendedPredictions(r);
    auto number = [](const std::vector<double>& p, size_t i) {
        return p.empty() || std::isnan(p[i]) ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(p[i]);
    };
    nlohmann::ordered_json doc;
    doc["source"] = r.source;
    doc["level"] = r.level;
    doc["samples"] = {{"count", r.samples}, {"why", r.samplesWhy}};
    if (r.direct) {
        doc["direct"] = calibrationJson(*r.direct, r.directVerdict);
    } else {
        doc["direct"] = {{"arguments", nullptr}, {"in_force", nullptr}, {"kept", false}, {"reason", r.directWhy}};
    }
    if (r.fit.available) {
        doc["fit"] = calibrationJson(r.fit.arguments, *r.fitVerdict);
        doc["fit"]["fitted"] = inForceJson(r.fit.model);
        doc["fit"]["round_trip_relative_difference"] =
            r.fitVerdict->kept ? nlohmann::ordered_json(r.fit.roundTrip) : nlohmann::ordered_json(nullptr);
    } else {
        doc["fit"] = {{"arguments", nullptr}, {"in_force", nullptr}, {"kept", false}, {"reason", r.fit.why}};
    }
    levelJson(doc, r.atLevel());
    if (r.byLevel) {
        const std::vector<int> measured = r.measuredLevels();
        const std::vector<std::pair<int, int>> bands = levelBands(measured);
        nlohmann::ordered_json byLevel = nlohmann::ordered_json::array();
        for (size_t i = 0; i < r.levels.size(); ++i) {
            nlohmann::ordered_json entry = {{"level", r.levels[i].level}, {"from", bands[i].first}, {"to", bands[i].second}};
            levelJson(entry, r.levels[i]);
            nlohmann::ordered_json at = nlohmann::ordered_json::object();
            if (const CalibrationCandidate* c = r.levels[i].chosen()) {
                for (int level : measured) at[std::to_string(level)] = statsJson(errorAtLevel(c->verdict.inForce, r.readings, level));
            }
            entry["error_at_levels"] = at;
            byLevel.push_back(entry);
        }
        doc["by_level"] = byLevel;
        doc["java_side"] = javaSide(r);
    }
    nlohmann::ordered_json screens = nlohmann::ordered_json::array();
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
    out << doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
}

void writeCalibrationReport(std::ostream& out, Format format, const CalibrationReport& report) {
    writeInFormat(out, format,
                  {[&](std::ostream& o) { writeCalibrationTable(o, report); }, nullptr,
                   [&](std::ostream& o) { writeCalibrationJson(o, report); }});
}

PlotSpec calibrationPlot(const CalibrationReport& r) {
    PlotSpec chart;
    chart.title = "Calibration against " + std::to_string(r.readings.size()) + " power-monitor readings";
    chart.xLabel = "measured power (the readings' unit)";
    chart.yLabel = "predicted power (the same unit)";
    const std::vector<double> direct = directPredictions(r), recommended = recommendedPredictions(r);
    const std::string device = r.direct && !r.directVerdict.kept ? "defaults (the device falls back)" : "device's five";
    const std::string chosen = "recommended";
    if (r.byLevel) chart.title += ", each by its level's calibration";
    PlotSeries deviceTemplate{device + ", template", {}, {}, true};
    PlotSeries deviceContent{device + ", your screens", {}, {}, true};
    PlotSeries chosenTemplate{chosen + ", template", {}, {}, true};
    PlotSeries chosenContent{chosen + ", your screens", {}, {}, true};
    // Every template screen is named; of many screens of the integrator's own, the eight
    // the recommended calibration is furthest off on, where names would cover each other.
    std::vector<size_t> content;
    for (size_t i = 0; i < r.readings.size(); ++i) {
        if (r.readings[i].content && !std::isnan(recommended[i])) content.push_back(i);
    }
    auto off = [&](size_t i) { return std::fabs(recommended[i] - r.readings[i].power) / r.readings[i].power; };
    std::sort(content.begin(), content.end(), [&](size_t a, size_t b) { return off(a) > off(b); });
    const std::set<size_t> namedContent(content.begin(), content.begin() + std::min<size_t>(content.size(), 8));
    double hi = -INFINITY;
    for (size_t i = 0; i < r.readings.size(); ++i) {
        const CalibrationReading& reading = r.readings[i];
        hi = std::max(hi, reading.power);
        if (!direct.empty()) {
            PlotSeries& s = reading.content ? deviceContent : deviceTemplate;
            s.x.push_back(reading.power);
            s.y.push_back(direct[i]);
            hi = std::max(hi, direct[i]);
        }
        if (!std::isnan(recommended[i])) {
            PlotSeries& s = reading.content ? chosenContent : chosenTemplate;
            s.x.push_back(reading.power);
            s.y.push_back(recommended[i]);
            const bool named = !reading.content || namedContent.count(i) > 0;
            s.labels.push_back(named ? std::filesystem::path(reading.screen).filename().string() + " @" +
                                           std::to_string(reading.level)
                                     : "");
            hi = std::max(hi, recommended[i]);
        }
    }
    PlotSeries identity{"predicted = measured", {0, hi * 1.05}, {0, hi * 1.05}, false};
    chart.series = {identity};
    for (PlotSeries* s : {&deviceTemplate, &deviceContent, &chosenTemplate, &chosenContent}) {
        if (!s->x.empty()) chart.series.push_back(*s);
    }
    return chart;
}

void writeCalibrationFile(const std::string& path, const CalibrationArguments& a, const std::string& source,
                          const std::vector<std::pair<int, CalibrationArguments>>& byLevel) {
    auto refuseNonFinite = [&](const CalibrationArguments& each) {
        for (double value : {each.self, each.white, each.black, each.red, each.green, each.blue}) {
            if (!std::isfinite(value)) throw Failure(path, "the calibration holds a value that is not a finite number; nothing is written");
        }
    };
    refuseNonFinite(a);
    nlohmann::ordered_json doc = {{"arguments", argumentsJson(a)}, {"source", source}, {"java", nativeSetParamCall(a)}};
    if (!byLevel.empty()) {
        nlohmann::ordered_json levels = nlohmann::ordered_json::array();
        for (const auto& band : byLevel) {
            refuseNonFinite(band.second);
            levels.push_back({{"level", band.first}, {"arguments", argumentsJson(band.second)},
                              {"java", nativeSetParamCall(band.second)}});
        }
        doc["by_level"] = levels;
    }
    writeWholeFile(path, doc.dump(2) + "\n");
}

}  // namespace pixpower
