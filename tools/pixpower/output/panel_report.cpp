#include "tools/pixpower/output/panel_report.h"

#include <nlohmann/json.hpp>

#include <cmath>

#include "tools/pixpower/base/text_format.h"
#include "tools/pixpower/records/report_fields.h"
#include "tools/pixpower/calibration/calibration_file.h"

namespace pixpower {
namespace {

std::string statsText(const ErrorStats& e) {
    if (e.count == 0) return "-";
    return rounded(e.median, 2) + " / " + rounded(e.p95, 2) + " / " + rounded(e.max, 2) + " %";
}

std::string padded(const std::string& text, size_t width) {
    return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

// The frame-wide term the model holds at a level it fitted.
const PanelLevel* modelAt(const PanelFit& fit, int level) {
    for (const PanelLevel& m : fit.model.levels()) {
        if (m.level == level) return &m;
    }
    return nullptr;
}
double dropAt(const PanelFit& fit, int level) {
    const PanelLevel* m = modelAt(fit, level);
    return m != nullptr ? m->frame.drop : NAN;
}
// "0.44/0.35": the knee's load and the share past it; "-" for none.
std::string limitText(const PanelFit& fit, int level) {
    const PanelLevel* m = modelAt(fit, level);
    return m != nullptr && m->frame.knee > 0 ? rounded(m->frame.knee, 2) + "/" + rounded(m->frame.beyond, 2) : "-";
}
nlohmann::ordered_json limitJson(const PanelFit& fit, const PanelLevelFit& l) {
    const PanelLevel* m = modelAt(fit, l.level);
    if (m == nullptr || !(m->frame.knee > 0)) return nullptr;
    return {{"load", m->frame.knee}, {"beyond", m->frame.beyond}, {"own", l.ownDrop}};
}

std::string shapeText(const PanelLevelFit& l) { return l.shapeFrom < 0 ? "own" : "level " + std::to_string(l.shapeFrom); }

void writeTable(std::ostream& out, const std::string& file, const PanelFit& fit) {
    size_t content = 0, templ = 0;
    for (const PanelLevelFit& l : fit.levels) content += l.content, templ += l.uniform + l.patterns;
    out << "panel model from " << file << ": " << fit.levels.size() << " level" << (fit.levels.size() == 1 ? "" : "s") << ", "
        << templ << " template reading" << (templ == 1 ? "" : "s") << ", " << content << " of your own screen"
        << (content == 1 ? "" : "s") << "\n";
    out << "  held out on your screens (each predicted as unseen: they take no part in the fit): " << statsText(fit.contentHeldOut)
        << " (median / p95 / max)\n";
    out << "  held out on the template's screens (each level fitted again without the screen; black, white and\n"
           "  each channel at 255 anchor it): "
        << statsText(fit.templateHeldOut) << "\n";
    out << "  between the measured levels (each level between two others left out, its readings predicted by the\n"
           "  model of the rest, as levels nobody measured are served): "
        << (fit.betweenLevels ? statsText(*fit.betweenLevels) : "no figure (it needs three levels or more)") << "\n";
    // The stretch the model knows least, which the figure over all of them may hide.
    const PanelLevelOut* worst = nullptr;
    for (const PanelLevelOut& b : fit.betweenByLevel) {
        if (b.errors.count > 0 && (worst == nullptr || b.errors.median > worst->errors.median)) worst = &b;
    }
    if (worst != nullptr) {
        out << "  least known near level " << worst->level << ": " << statsText(worst->errors)
            << " with it left out (each level's in the last column: the levels around it are served as well as that)\n";
    }
    out << "\n";
    out << "  level  uniform  patterns  yours  shapes     together  drop     limit       yours held out          "
           "template held out       level left out\n";
    for (const PanelLevelFit& l : fit.levels) {
        std::string level = std::to_string(l.level);
        const std::string limit = limitText(fit, l.level);
        out << "  " << std::string(5 - level.size(), ' ') << level << "  " << padded(std::to_string(l.uniform), 7) << "  "
            << padded(std::to_string(l.patterns), 8) << "  " << padded(std::to_string(l.content), 5) << "  "
            << padded(shapeText(l), 9) << "  " << padded(l.ownTogether ? "own" : "borrowed", 8) << "  "
            << padded(rounded(dropAt(fit, l.level), 3) + (l.ownDrop ? "" : "*"), 7) << "  "
            << padded(limit + (l.ownDrop || limit == "-" ? "" : "*"), 10) << "  "
            << padded(statsText(l.contentHeldOut), 22) << "  " << padded(statsText(l.templateHeldOut), 22);
        for (const PanelLevelOut& b : fit.betweenByLevel) {
            if (b.level == l.level) out << "  " << statsText(b.errors);
        }
        out << "\n";
    }
    out << "  (shapes: where the tone curves' shapes come from; together: the terms of channels lit together, fitted\n"
           "  at the level or borrowed from the levels around it; drop: the frame-wide term, * borrowed; limit: a\n"
           "  brightness limit's knee, as a share of white's load, and how much of the load past it still draws;\n"
           "  errors are median / p95 / max)\n";
}

nlohmann::ordered_json jsonDocument(const std::string& file, const PanelFit& fit) {
    nlohmann::ordered_json levels = nlohmann::ordered_json::array(), byLevel = nlohmann::ordered_json::array();
    for (const PanelLevelFit& l : fit.levels) {
        levels.push_back(l.level);
        byLevel.push_back({{"level", l.level},
                           {"readings", {{"uniform", l.uniform}, {"patterns", l.patterns}, {"content", l.content}}},
                           {"shape_from", l.shapeFrom < 0 ? nlohmann::ordered_json() : nlohmann::ordered_json(l.shapeFrom)},
                           {"together", l.ownTogether ? "own" : "borrowed"},
                           {"drop", {{"value", dropAt(fit, l.level)}, {"own", l.ownDrop}}},
                           {"limit", limitJson(fit, l)},
                           {"held_out", errorStatsJson(l.contentHeldOut)},
                           {"template_held_out", errorStatsJson(l.templateHeldOut)}});
        for (const PanelLevelOut& b : fit.betweenByLevel) {
            if (b.level == l.level) byLevel.back()["left_out"] = errorStatsJson(b.errors);
        }
    }
    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    for (const PanelRow& r : fit.rows) {
        rows.push_back({{"screen", r.reading->screen},
                        {"level", r.reading->level},
                        {"content", r.reading->content},
                        {"measured", r.reading->power},
                        {"fitted", r.fitted},
                        {"held_out", std::isnan(r.heldOut) ? nlohmann::ordered_json() : nlohmann::ordered_json(r.heldOut)}});
    }
    const nlohmann::ordered_json doc = {{"readings", file},
                                        {"levels", levels},
                                        {"held_out", errorStatsJson(fit.contentHeldOut)},
                                        {"template_held_out", errorStatsJson(fit.templateHeldOut)},
                                        {"between_levels", fit.betweenLevels ? errorStatsJson(*fit.betweenLevels)
                                                                             : nlohmann::ordered_json(nullptr)},
                                        {"by_level", byLevel},
                                        {"screens", rows}};
    return doc;
}

void writeDerivedTable(std::ostream& out, const PanelCalibrationReport& r) {
    out << "the device's calibration from the panel model " << printable(r.panelFile) << " over the " << r.screens
        << " screen" << (r.screens == 1 ? "" : "s") << " in " << printable(r.screensDir) << "\n";
    out << "  sampling " << r.samples << " (" << r.samplesWhy << ")\n";
    out << "  at each level the arguments whose estimates miss the panel's power on those screens least, among\n"
           "  those the device keeps; beside it their error on the readings measured there, none of them fitted\n\n";
    out << "  level  vs the panel (screens)   yours measured, held out   template's, held out     kept\n";
    for (const PanelDerivedLevel& l : r.levels) {
        const std::string level = std::to_string(l.level);
        out << "  " << std::string(5 - level.size(), ' ') << level << "  ";
        if (!l.arguments) {
            out << "none: " << l.why << "\n";
            continue;
        }
        const std::string kept = !l.verdict.kept ? "no: " + l.verdict.reason : !l.wild.empty() ? "not sane: " + l.wild : "yes";
        out << padded(statsText(l.vsPanel), 23) << "  " << padded(statsText(l.contentHeldOut), 25) << "  "
            << padded(statsText(l.templateHeldOut), 23) << "  " << kept << "\n";
    }
    out << "  (median / p95 / max)\n";
    size_t leftOut = 0;
    for (const PanelDerivedLevel& l : r.levels) leftOut = std::max(leftOut, l.leftOut);
    if (leftOut > 0) {
        out << "  the held-out figures leave out the readings of screens also among the screens (the same samples;\n"
               "  up to " << leftOut << " a level), which the calibration has seen\n";
    }
    for (const PanelDerivedLevel& l : r.levels) {
        if (l.arguments && l.fromReadings) {
            out << "  at " << l.level << ": on every reading measured there " << statsText(l.measured)
                << "; the fit to those readings, held out, " << statsText(*l.fromReadings)
                << (l.worseThanReadings() ? "  (worse than the readings' own)" : "") << "\n";
        }
    }
    for (const PanelDerivedLevel& l : r.levels) {
        if (l.arguments) out << "  at " << l.level << ": ExtBatteryStats." << nativeSetParamCall(*l.arguments) << ";\n";
    }
}

nlohmann::ordered_json derivedJsonDocument(const PanelCalibrationReport& r) {
    nlohmann::ordered_json levels = nlohmann::ordered_json::array();
    for (const PanelDerivedLevel& l : r.levels) {
        nlohmann::ordered_json entry = {{"level", l.level}};
        if (!l.arguments) {
            entry["arguments"] = nullptr;
            entry["why"] = l.why;
        } else {
            entry["arguments"] = argumentsJson(*l.arguments);
            entry["java"] = nativeSetParamCall(*l.arguments);
            entry["kept"] = l.verdict.kept;
            entry["vs_panel"] = errorStatsJson(l.vsPanel);
            entry["held_out"] = errorStatsJson(l.contentHeldOut);
            entry["template_held_out"] = errorStatsJson(l.templateHeldOut);
            entry["sane"] = l.wild.empty();
            entry["not_sane_because"] = l.wild.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(l.wild);
            entry["held_out_leaves_out"] = l.leftOut;
            entry["measured"] = errorStatsJson(l.measured);
            entry["fit_to_readings_held_out"] = l.fromReadings ? errorStatsJson(*l.fromReadings) : nlohmann::ordered_json(nullptr);
            entry["worse_than_readings"] = l.worseThanReadings();
        }
        levels.push_back(entry);
    }
    const nlohmann::ordered_json doc = {{"panel", r.panelFile},       {"screens", r.screensDir},
                                        {"screen_count", r.screens},  {"samples", r.samples},
                                        {"by_level", levels}};
    return doc;
}

}  // namespace

void writePanelCalibrationReport(std::ostream& out, Format format, const PanelCalibrationReport& report) {
    writeInFormat(out, format,
                  {[&](std::ostream& o) { writeDerivedTable(o, report); }, nullptr,
                   [&] { return derivedJsonDocument(report); }});
}

void writePanelReport(std::ostream& out, Format format, const std::string& file, const PanelFit& fit) {
    writeInFormat(out, format,
                  {[&](std::ostream& o) { writeTable(o, file, fit); }, nullptr, [&] { return jsonDocument(file, fit); }});
}

}  // namespace pixpower
