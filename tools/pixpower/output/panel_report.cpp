/*
 * Reports on the panel model in two ways, each as a text table or a json document. One report
 * describes the fit: what was read at each level, which terms are the level's own or borrowed, and
 * the errors held out on screens and on whole levels. The other lists the device arguments derived
 * from that model at each level, with their errors against the panel and against readings. The two
 * public writers at the end only choose the form through writeInFormat; the rest are renderers
 * that read their report and change nothing in it.
 */
#include "tools/pixpower/output/panel_report.h"

#include <nlohmann/json.hpp>

#include <cmath>

#include "tools/pixpower/base/text_format.h"
#include "tools/pixpower/records/report_fields.h"
#include "tools/pixpower/records/text_table.h"
#include "tools/pixpower/calibration/calibration_file.h"

namespace pixpower {
namespace {

// The frame-wide term the model holds at a level it fitted.
const PanelLevel* modelAt(const PanelFit& fit, int level) {
    // Matches the level exactly, with no interpolation, and gives null when the model does not
    // hold it. Every caller here tests for that.
    for (const PanelLevel& m : fit.model.levels()) {
        if (m.level == level) return &m;
    }
    return nullptr;
}
// NAN marks a level the model does not hold; the json library writes it out as null.
double dropAt(const PanelFit& fit, int level) {
    const PanelLevel* m = modelAt(fit, level);
    return m != nullptr ? m->frame.drop : NAN;
}
// "0.44/0.35": the knee's load and the share past it; "-" for none.
std::string limitText(const PanelFit& fit, int level) {
    // A knee of 0 means no limit, so a missing level and a level without a limit both read "-".
    const PanelLevel* m = modelAt(fit, level);
    return m != nullptr && m->frame.knee > 0 ? rounded(m->frame.knee, 2) + "/" + rounded(m->frame.beyond, 2) : "-";
}
// The same rule as limitText, but unrounded and with null for no limit. The test is written as
// !(knee > 0) so that a NaN knee counts as none too. "own" comes from ownDrop: the limit and the
// drop share one flag.
nlohmann::ordered_json limitJson(const PanelFit& fit, const PanelLevelFit& l) {
    const PanelLevel* m = modelAt(fit, l.level);
    if (m == nullptr || !(m->frame.knee > 0)) return nullptr;
    return {{"load", m->frame.knee}, {"beyond", m->frame.beyond}, {"own", l.ownDrop}};
}

// A negative shapeFrom means that the level has its own curve shapes; any other value is the level
// they were taken from.
std::string shapeText(const PanelLevelFit& l) { return l.shapeFrom < 0 ? "own" : "level " + std::to_string(l.shapeFrom); }

void writeTable(std::ostream& out, const std::string& file, const PanelFit& fit) {
    // Uniform screens and patterns both count as template readings; the user's own screens are
    // counted apart.
    size_t content = 0, templ = 0;
    for (const PanelLevelFit& l : fit.levels) content += l.content, templ += l.uniform + l.patterns;
    out << "panel model from " << file << ": " << fit.levels.size() << " level" << (fit.levels.size() == 1 ? "" : "s") << ", "
        << templ << " template reading" << (templ == 1 ? "" : "s") << ", " << content << " of your own screen"
        << (content == 1 ? "" : "s") << "\n";
    out << "  held out on your screens (each predicted as unseen: they take no part in the fit): " << errorStatsCell(fit.contentHeldOut)
        << " (median / p95 / max)\n";
    out << "  held out on the template's screens (each level fitted again without the screen; black, white and\n"
           "  each channel at 255 anchor it): "
        << errorStatsCell(fit.templateHeldOut) << "\n";
    // betweenLevels is empty when no level could be left out, which needs one with a neighbour on
    // each side.
    out << "  between the measured levels (each level between two others left out, its readings predicted by the\n"
           "  model of the rest, as levels nobody measured are served): "
        << (fit.betweenLevels ? errorStatsCell(*fit.betweenLevels) : "no figure (it needs three levels or more)") << "\n";
    // The stretch the model knows least, which the figure over all of them may hide.
    const PanelLevelOut* worst = nullptr;
    // Levels with no errors to judge are passed over. The comparison is strict, so the first of
    // equals stands: medians 1.2, 3.4 and 3.4 name the second level. worst stays null if nothing
    // qualifies, and the line is then left out.
    for (const PanelLevelOut& b : fit.betweenByLevel) {
        if (b.errors.count > 0 && (worst == nullptr || b.errors.median > worst->errors.median)) worst = &b;
    }
    if (worst != nullptr) {
        out << "  least known near level " << worst->level << ": " << errorStatsCell(worst->errors)
            << " with it left out (each level's in the last column: the levels around it are served as well as that)\n";
    }
    out << "\n";
    std::vector<std::vector<std::string>> rows;
    for (const PanelLevelFit& l : fit.levels) {
        const std::string limit = limitText(fit, l.level);
        // The cells follow the order of the headings given to textTable below. A borrowed drop or
        // limit gets a star, such as "0.012*", but "-" never does, as there is nothing to borrow.
        std::vector<std::string> row = {std::to_string(l.level), std::to_string(l.uniform), std::to_string(l.patterns),
                                        std::to_string(l.content), shapeText(l), l.ownTogether ? "own" : "borrowed",
                                        rounded(dropAt(fit, l.level), 3) + (l.ownDrop ? "" : "*"),
                                        limit + (l.ownDrop || limit == "-" ? "" : "*"), errorStatsCell(l.contentHeldOut),
                                        errorStatsCell(l.templateHeldOut)};
        // Only a level that was left out in turn has this last cell. The others' rows end one cell
        // short of the headings.
        for (const PanelLevelOut& b : fit.betweenByLevel) {
            if (b.level == l.level) row.push_back(errorStatsCell(b.errors));
        }
        rows.push_back(row);
    }
    out << textTable({{"level", true}, {"uniform"}, {"patterns"}, {"yours"}, {"shapes"}, {"together"}, {"drop"}, {"limit"},
                      {"yours held out"}, {"template held out"}, {"level left out"}},
                     rows, "  ");
    out << "  (shapes: where the tone curves' shapes come from; together: the terms of channels lit together, fitted\n"
           "  at the level or borrowed from the levels around it; drop: the frame-wide term, * borrowed; limit: a\n"
           "  brightness limit's knee, as a share of white's load, and how much of the load past it still draws;\n"
           "  errors are median / p95 / max)\n";
}

nlohmann::ordered_json jsonDocument(const std::string& file, const PanelFit& fit) {
    nlohmann::ordered_json levels = nlohmann::ordered_json::array(), byLevel = nlohmann::ordered_json::array();
    for (const PanelLevelFit& l : fit.levels) {
        levels.push_back(l.level);
        // In the conditional values both branches are wrapped as ordered_json, since the two sides
        // of ?: need a common type; the default-made one is null. A null shape_from thus means the
        // level's own shapes.
        byLevel.push_back({{"level", l.level},
                           {"readings", {{"uniform", l.uniform}, {"patterns", l.patterns}, {"content", l.content}}},
                           {"shape_from", l.shapeFrom < 0 ? nlohmann::ordered_json() : nlohmann::ordered_json(l.shapeFrom)},
                           {"together", l.ownTogether ? "own" : "borrowed"},
                           {"drop", {{"value", dropAt(fit, l.level)}, {"own", l.ownDrop}}},
                           {"limit", limitJson(fit, l)},
                           {"held_out", errorStatsJson(l.contentHeldOut)},
                           {"template_held_out", errorStatsJson(l.templateHeldOut)}});
        // The key is added only for a level that was left out in turn, so readers must expect it
        // to be absent, not null.
        for (const PanelLevelOut& b : fit.betweenByLevel) {
            if (b.level == l.level) byLevel.back()["left_out"] = errorStatsJson(b.errors);
        }
    }
    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    // Each row points to its reading, so the readings the fit was made from must still exist when
    // the document is built.
    for (const PanelRow& r : fit.rows) {
        // A screen that was never held out has NaN there and is written as null, which keeps it
        // apart from a prediction of 0.
        rows.push_back({{"screen", r.reading->screen},
                        {"level", r.reading->level},
                        {"content", r.reading->content},
                        {"measured", r.reading->power},
                        {"fitted", r.fitted},
                        {"held_out", std::isnan(r.heldOut) ? nlohmann::ordered_json() : nlohmann::ordered_json(r.heldOut)}});
    }
    // ordered_json keeps the keys in the order they are written here, summaries first and the long
    // list of screens last.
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

// Prints the table of levels first, then the notes that apply, and ends with the nativeSetParam
// call for each level that has arguments.
void writeDerivedTable(std::ostream& out, const PanelCalibrationReport& r) {
    out << "the device's calibration from the panel model " << printable(r.panelFile) << " over the " << r.screens
        << " screen" << (r.screens == 1 ? "" : "s") << " in " << printable(r.screensDir) << "\n";
    out << "  sampling " << r.samples << " (" << r.samplesWhy << ")\n";
    out << "  at each level the arguments whose estimates miss the panel's power on those screens least, among\n"
           "  those the device keeps; beside it their error on the readings measured there, none of them fitted\n\n";
    std::vector<std::vector<std::string>> rows;
    for (const PanelDerivedLevel& l : r.levels) {
        // A level without arguments gets a row of two cells, the second holding the reason; its
        // error figures would describe nothing.
        if (!l.arguments) {
            rows.push_back({std::to_string(l.level), "none: " + l.why});
            continue;
        }
        // The device's refusal is shown before the sanity finding, so a level with both shows only
        // the refusal. "yes" needs the arguments to be kept and wild to be empty.
        const std::string kept = !l.verdict.kept ? "no: " + l.verdict.reason : !l.wild.empty() ? "not sane: " + l.wild : "yes";
        rows.push_back({std::to_string(l.level), errorStatsCell(l.vsPanel), errorStatsCell(l.contentHeldOut),
                        errorStatsCell(l.templateHeldOut), kept});
    }
    out << textTable({{"level", true}, {"vs the panel (screens)"}, {"yours measured, held out"}, {"template's, held out"},
                      {"kept"}},
                     rows, "  ");
    out << "  (median / p95 / max)\n";
    // The largest count over the levels, which is why the note says "up to": with 3, 0 and 5 left
    // out it reads "up to 5 a level". At 0 everywhere the note is dropped.
    size_t leftOut = 0;
    for (const PanelDerivedLevel& l : r.levels) leftOut = std::max(leftOut, l.leftOut);
    if (leftOut > 0) {
        out << "  the held-out figures leave out the readings of screens also among the screens (the same samples;\n"
               "  up to " << leftOut << " a level), which the calibration has seen\n";
    }
    for (const PanelDerivedLevel& l : r.levels) {
        // Compares the derived arguments with a fit made straight from the readings at the level,
        // so it needs both to exist.
        if (l.arguments && l.fromReadings) {
            out << "  at " << l.level << ": on every reading measured there " << errorStatsCell(l.measured)
                << "; the fit to those readings, held out, " << errorStatsCell(*l.fromReadings)
                << (l.worseThanReadings() ? "  (worse than the readings' own)" : "") << "\n";
        }
    }
    for (const PanelDerivedLevel& l : r.levels) {
        // Levels without arguments are skipped here; their reason is already in the table above.
        if (l.arguments) out << "  at " << l.level << ": ExtBatteryStats." << nativeSetParamCall(*l.arguments) << ";\n";
    }
}

nlohmann::ordered_json derivedJsonDocument(const PanelCalibrationReport& r) {
    nlohmann::ordered_json levels = nlohmann::ordered_json::array();
    for (const PanelDerivedLevel& l : r.levels) {
        nlohmann::ordered_json entry = {{"level", l.level}};
        // A level without arguments carries just the level, a null "arguments" and the "why"; the
        // other keys are absent. Readers should test "arguments" before looking for them.
        if (!l.arguments) {
            entry["arguments"] = nullptr;
            entry["why"] = l.why;
        } else {
            entry["arguments"] = argumentsJson(*l.arguments);
            entry["java"] = nativeSetParamCall(*l.arguments);
            // "kept" and "sane" are separate keys here, while the table folds them into one cell,
            // so a level that fails both shows both.
            entry["kept"] = l.verdict.kept;
            entry["vs_panel"] = errorStatsJson(l.vsPanel);
            entry["held_out"] = errorStatsJson(l.contentHeldOut);
            entry["template_held_out"] = errorStatsJson(l.templateHeldOut);
            entry["sane"] = l.wild.empty();
            entry["not_sane_because"] = l.wild.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(l.wild);
            entry["held_out_leaves_out"] = l.leftOut;
            entry["measured"] = errorStatsJson(l.measured);
            // Null where no fit to the readings exists at the level, so that it is not taken for
            // an error of 0.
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

// The derived report comes as a table or as json, and the null stands for the form it does not
// offer. The callbacks refer to report, so they must run before this returns.
void writePanelCalibrationReport(std::ostream& out, Format format, const PanelCalibrationReport& report) {
    writeInFormat(out, format,
                  {[&](std::ostream& o) { writeDerivedTable(o, report); }, nullptr,
                   [&] { return derivedJsonDocument(report); }});
}

// file is only the name shown in the heading and stored under "readings"; nothing is opened here,
// as the figures all come from fit.
void writePanelReport(std::ostream& out, Format format, const std::string& file, const PanelFit& fit) {
    writeInFormat(out, format,
                  {[&](std::ostream& o) { writeTable(o, file, fit); }, nullptr, [&] { return jsonDocument(file, fit); }});
}

}  // namespace pixpower
