/*
 * Writes the power and energy of one or more recordings, as a table for reading or as records with
 * exact values. The table goes through writeTable, which prints a block for each recording, then
 * the comparison and any baseline lines; the exact form goes through timelineRecords, which builds
 * a record for each recording. Both take the first recording as the base of comparison, and both
 * add panel figures only where panelFile is set. The schedule must hold at least one step, since
 * its first level is read without a test, and budget.inputs, where not empty, must run parallel to
 * the recordings.
 */
#include "tools/pixpower/output/timeline_report.h"

#include <nlohmann/json.hpp>

#include <cstdio>

#include "tools/pixpower/records/report_fields.h"
#include "tools/pixpower/base/failure.h"
#include "tools/pixpower/base/text_format.h"
#include "tools/pixpower/estimate/frame_estimate.h"
#include "tools/pixpower/sampling/pattern_coverage.h"

namespace pixpower {
namespace {

// The pattern is worked out for the timeline's own width and height; sizes listed in sizeChanges
// play no part. timelineRecords also gets here with a default-made Timeline, so describePattern
// has to accept that size as well.
PatternCoverage coverageOf(const Timeline& t, const TimelineContext& c) {
    return describePattern(t.width, t.height, c.params.sampling(), false);
}

// A levels file is named in place of a level, and its scale is mentioned only when it differs from
// 255: a scale of 100 adds "(on a 0 to 100 scale)".
std::string levelsText(const TimelineContext& c) {
    if (c.levelsFile.empty()) return "level " + std::to_string(c.schedule.steps[0].level);
    return "levels from " + c.levelsFile + (c.levelScale != 255 ? " (on a 0 to " + std::to_string(c.levelScale) + " scale)" : "");
}

// RGB pixels need no matrix, so they count as declared with full range. For other frames
// "declared" needs both the matrix and the range from the stream and no override: a declared
// matrix with an assumed range gives false.
nlohmann::ordered_json colourJson(const FrameColour& colour) {
    return {{"matrix", colour.rgb ? "none" : matrixName(colour.matrix)},
            {"range", colour.rgb ? "full" : (colour.fullRange ? "full" : "limited")},
            {"declared", colour.rgb || (colour.matrixDeclared && colour.rangeDeclared && !colour.overridden)}};
}

// The record in force at the schedule's first level: the one the csv's columns carry.
const zelolun::PixPowerParams& firstParams(const TimelineContext& c) { return c.params.at(c.schedule.steps[0].level); }

std::string contextLine(const TimelineContext& c) {
    std::string line;
    if (c.params.byLevel()) {
        line = "parameters by level, each stretch's from the calibration of its level (interpolated linearly "
               "between the calibrated levels, the nearest one's beyond them):";
        for (int level : c.params.measured()) {
            // The 12 characters dropped are "parameters: ", the opening of parametersLine, which
            // the heading above has already said once for all the levels.
            line += "\n  calibrated at " + std::to_string(level) + ": " + parametersLine(c.params.at(level)).substr(12);
        }
        line += "\n" + levelsText(c);
    } else {
        line = parametersLine(c.params.at(255)) + ", " + levelsText(c);
    }
    if (c.every > 1) {
        line += "; every " + ordinal(c.every) + " frame estimated, each estimate held until the next";
    }
    return line + "\n";
}


void writeTimelines(std::ostream& out, const TimelineContext& c, const std::vector<Timeline>& timelines) {
    out << calibrationLine(c.source) << "\n";
    out << contextLine(c);
    out << "power in the calibration's unit (mW with a calibration in mW); energy in that unit × s (mJ)\n";
    const bool panel = !c.panelFile.empty();
    if (panel) out << "panel: " << printable(c.panelFile) << ", the power the panel model gives each frame\n";
    char line[256];
    // The panel's column where its model is given.
    auto panelColumn = [&](const std::string& text) {
        // Without a panel the cell is empty text rather than blanks, so a row can pass it to its
        // last %s in either case. With one it is a space and 12 characters, the same width as the
        // sampled and full image columns.
        if (!panel) return std::string();
        char cell[64];
        snprintf(cell, sizeof(cell), " %12s", text.c_str());
        return std::string(cell);
    };
    for (const Timeline& t : timelines) {
        out << "\n" << printable(t.file) << ": " << t.width << "x" << t.height << " " << t.codec << ", "
            << rounded(t.duration, 2) << " s, " << t.framesDecoded << " frames decoded, "
            << t.framesEstimated << " estimated\n";
        if (!t.complete) {
            // The stop is given in the recording's own time: an origin of 10 s and a duration of 5
            // s read as stopped at 15 s. The declared length is added only when it is above 0.
            out << "incomplete: stopped at " << rounded(t.origin + t.duration, 2) << " s";
            if (t.declaredDuration > 0) out << " of " << rounded(t.declaredDuration, 2) << " s";
            out << " (" << t.stopReason << "); the figures cover only what was decoded\n";
        }
        if (t.origin != 0) {
            out << "times: the csv's own, from " << parameterText(t.origin) << " s (--at, --levels and the trace too)\n";
        }
        out << "colour: " << colourText(t.colour) << "\n";
        if (t.rotation) {
            out << "rotation: the stream declares " << parameterText(*t.rotation)
                << " degrees; the frames are measured as stored\n";
        }
        for (const SizeChange& change : t.sizeChanges) {
            out << "size: " << change.width << "x" << change.height << " from " << rounded(change.seconds, 2) << " s\n";
        }
        out << fewColumnsNote(coverageOf(t, c), t.width, t.height);
        const char* energyLabel = t.complete ? "energy" : "energy (partial)";
        // The pointer from panelColumn belongs to a temporary string that lives until the end of
        // this statement. snprintf has copied the text by then, so the call must not be split into
        // a stored pointer and a later use.
        snprintf(line, sizeof(line), "%-18s %12s %12s %11s%s\n", "", "sampled", "full image", "difference",
                 panel ? panelColumn("panel").c_str() : "");
        out << line;
        // Rows without a difference leave its column blank only where the panel's follows.
        const char* noDifference = panel ? "%-18s %12s %12s %11s%s\n" : "%-18s %12s %12s%s%s\n";
        // Both layouts take the same five strings, so one argument list serves either. The empty
        // fourth string fills the difference column with blanks when a panel cell follows; without
        // a panel its %s has no width and the row ends after the full image figure.
        snprintf(line, sizeof(line), noDifference, "mean power", significant(t.meanSampled).c_str(),
                 significant(t.meanFullScan).c_str(), "", panelColumn(significant(t.meanPanel)).c_str());
        out << line;
        snprintf(line, sizeof(line), "%-18s %12s %12s %11s%s\n", energyLabel, significant(t.energySampled).c_str(),
                 significant(t.energyFullScan).c_str(), signedPercent(t.differencePercent).c_str(),
                 panelColumn(significant(t.energyPanel)).c_str());
        out << line;
        if (c.batteryVolts) {
            snprintf(line, sizeof(line), noDifference, ("charge at " + parameterText(*c.batteryVolts) + " V").c_str(),
                     (significant(chargeMah(t.energySampled, *c.batteryVolts)) + " mAh").c_str(),
                     (significant(chargeMah(t.energyFullScan, *c.batteryVolts)) + " mAh").c_str(), "",
                     panelColumn(significant(chargeMah(t.energyPanel, *c.batteryVolts)) + " mAh").c_str());
            out << line;
        }
        // Figures from the built-in defaults have no unit, so a percentage against the panel's
        // power would mean nothing. summaryFields makes the same choice with a null, and the two
        // conditions have to stay alike.
        if (panel && c.source.kind == "defaults") {
            out << "the device's sampled energy against the panel's: left out, the device's built-in defaults give "
                   "figures in no unit\n";
        } else if (panel) {
            out << "the device's sampled energy against the panel's: " << signedPercent(errorPercent(t.energySampled, t.energyPanel))
                << "\n";
        }
        out << "per second:\n";
        snprintf(line, sizeof(line), "%-18s %12s %12s%s\n", "  from - to (s)", "sampled", "full image",
                 panel ? panelColumn("panel").c_str() : "");
        out << line;
        // A last stretch from 12 to 12.04 s would show the same number twice with one decimal
        // place, so it is printed with two. The limit of six places ends the search when the two
        // ends are equal or closer than that.
        for (const TimelineSecond& s : t.seconds) {
            // Tenths, or as many places as tell a short last stretch's ends apart.
            int places = 1;
            while (places < 6 && rounded(s.from, places) == rounded(s.to, places)) ++places;
            const std::string span = "  " + rounded(s.from, places) + " - " + rounded(s.to, places);
            snprintf(line, sizeof(line), "%-18s %12s %12s%s\n", span.c_str(), significant(s.sampled).c_str(),
                     significant(s.fullScan).c_str(), panelColumn(significant(s.panel)).c_str());
            out << line;
        }
    }
}

// With several recordings, one row each against the first: mean power and energy, full
// image and sampled, and each energy's difference from the first's in the unit and in
// percent (negative: less energy).
void writeComparison(std::ostream& out, const TimelineContext& c, const std::vector<Timeline>& timelines) {
    if (timelines.size() < 2) return;
    char line[512];
    // The panel's figures lead where its model is given: what the screens really draw.
    const bool panel = !c.panelFile.empty();
    // These two pick the figures for the mean, energy and charge columns. The sampled columns
    // bypass them and show the device's energy with or without a panel.
    auto mean = [&](const Timeline& t) { return panel ? t.meanPanel : t.meanFullScan; };
    auto energy = [&](const Timeline& t) { return panel ? t.energyPanel : t.energyFullScan; };
    out << "\ncomparison against the first (negative: less energy than the first"
        << (panel ? "; mean, energy and charge the panel's" : "") << "):\n";
    snprintf(line, sizeof(line), "%-28s %11s %11s %22s %11s %22s%s\n", "recording", panel ? "mean (panel)" : "mean (full)",
             "energy", "energy vs first", "sampled", "sampled vs first", c.batteryVolts ? "       charge" : "");
    out << line;
    const Timeline& first = timelines[0];
    auto against = [](double value, double base, bool isFirst) {
        return isFirst ? std::string("-") : changeAgainst(value, base);
    };
    for (const Timeline& t : timelines) {
        // Addresses are compared, not file names, so a recording listed twice still gets its
        // difference on the second row. This works because t is a reference into the vector; a
        // copy would match no row.
        const bool isFirst = &t == &first;
        std::string charge;
        // The charge follows the energy column: the panel's energy where there is a panel, else
        // the full image's.
        if (c.batteryVolts) charge = "  " + significant(chargeMah(energy(t), *c.batteryVolts)) + " mAh";
        snprintf(line, sizeof(line), "%-28s %11s %11s %22s %11s %22s%s\n", printable(basename(t.file)).c_str(),
                 significant(mean(t)).c_str(), significant(energy(t)).c_str(),
                 against(energy(t), energy(first), isFirst).c_str(), significant(t.energySampled).c_str(),
                 against(t.energySampled, first.energySampled, isFirst).c_str(), charge.c_str());
        out << line;
    }
}

void writeTable(std::ostream& out, const TimelineContext& c, const std::vector<Timeline>& timelines) {
    if (timelines.empty()) return;
    writeTimelines(out, c, timelines);
    writeComparison(out, c, timelines);
    std::vector<std::string> files;
    for (const Timeline& t : timelines) files.push_back(t.file);
    // The file names are passed in the order of the recordings, which is also the order of
    // budget.inputs. The heading takes its figure's name from the first input and uses it for the
    // whole list.
    if (!c.budget.inputs.empty()) writeBaselineLines(out, c.budget, files, c.budget.inputs[0].figure + " mean power");
}

// A timeline's summary, once for every format: json gives the fields that hold a value,
// csv a column for each (empty where there is none), so a field added here is in both.
std::vector<std::pair<const char*, nlohmann::ordered_json>> summaryFields(const Timeline& t, const TimelineContext& c,
                                                                         const std::vector<Timeline>& timelines) {
    // Which names the list holds depends on the context alone: a figure that a recording lacks
    // becomes this null instead of being left out. That keeps the csv columns the same for all
    // recordings and for the prototype in timelineRecords, so a new field should not be added
    // under a condition on t.
    const nlohmann::ordered_json none(nullptr);
    const bool battery = c.batteryVolts.has_value();
    std::vector<std::pair<const char*, nlohmann::ordered_json>> fields = {
        {"start_seconds", t.origin},
        {"duration_seconds", t.duration},
        {"complete", t.complete},
        {"frames_decoded", t.framesDecoded},
        {"frames_estimated", t.framesEstimated},
        {"frames_repeated", t.framesRepeated},
        {"every", c.every},
        {"mean_sampled", t.meanSampled},
        {"mean_full_scan", t.meanFullScan},
        {"energy_sampled", t.energySampled},
        {"energy_full_scan", t.energyFullScan},
    };
    // The panel's figures beside the device's, where a panel model is given.
    if (!c.panelFile.empty()) {
        // The whole group comes or goes with the panel model. Within it, a missing battery
        // voltage, default calibration or lack of a second recording gives null and keeps the
        // name.
        fields.insert(fields.end(), {
            {"mean_panel", t.meanPanel},
            {"energy_panel", t.energyPanel},
            {"sampled_vs_panel_percent",
             c.source.kind == "defaults" ? none : nlohmann::ordered_json(errorPercent(t.energySampled, t.energyPanel))},
            {"charge_mah_panel", battery ? nlohmann::ordered_json(chargeMah(t.energyPanel, *c.batteryVolts)) : none},
            {"energy_panel_vs_first_percent",
             timelines.size() > 1 ? changePercentJson(t.energyPanel, timelines[0].energyPanel) : none},
        });
    }
    // The size test does two jobs: a single recording has nothing to be compared with, and
    // timelines[0] is not touched when the list is empty, as it can be for the prototype. With
    // several recordings the first is compared with itself here, where the table prints "-". The
    // values are wrapped in ordered_json so that both arms of ?: have one type.
    fields.insert(fields.end(), {
        {"difference_percent", t.differencePercent},
        {"battery_volts", battery ? nlohmann::ordered_json(*c.batteryVolts) : none},
        {"charge_mah_sampled", battery ? nlohmann::ordered_json(chargeMah(t.energySampled, *c.batteryVolts)) : none},
        {"charge_mah_full_scan", battery ? nlohmann::ordered_json(chargeMah(t.energyFullScan, *c.batteryVolts)) : none},
        {"energy_vs_first_percent", timelines.size() > 1
                                        ? changePercentJson(t.energyFullScan, timelines[0].energyFullScan)
                                        : none},
        {"energy_sampled_vs_first_percent",
         timelines.size() > 1 ? changePercentJson(t.energySampled, timelines[0].energySampled) : none},
        {"stopped_because", t.complete ? none : nlohmann::ordered_json(t.stopReason)},
        {"declared_duration_seconds", t.declaredDuration > 0 ? nlohmann::ordered_json(t.declaredDuration) : none},
        // The sampled figures rest on the few columns their samples hit.
        {"few_columns", coversFewColumns(coverageOf(t, c), t.width)},
    });
    return fields;
}

// "WxH@seconds" for each change of size, separated by ';'.
std::string sizeChangesCsv(const Timeline& t) {
    std::string text;
    for (const SizeChange& change : t.sizeChanges) {
        text += (text.empty() ? "" : ";") + std::to_string(change.width) + "x" + std::to_string(change.height) + "@" +
                exactDouble(change.seconds);
    }
    return text;
}

// Starting from an explicit array makes a recording without size changes give [] rather than null,
// which is what a default-made json value would be.
nlohmann::ordered_json sizeChangesJson(const Timeline& t) {
    nlohmann::ordered_json changes = nlohmann::ordered_json::array();
    for (const SizeChange& change : t.sizeChanges) {
        changes.push_back({{"seconds", change.seconds}, {"width", change.width}, {"height", change.height}});
    }
    return changes;
}

// The parameters in force: the first level's record, each band's with a calibration made
// level by level, and the backlight schedule.
nlohmann::ordered_json parametersOf(const TimelineContext& c) {
    // The top-level values are those of the schedule's first level, even when the level changes
    // later; by_level and the schedule below carry the rest.
    nlohmann::ordered_json parameters = parametersJson(firstParams(c));
    if (c.params.byLevel()) {
        nlohmann::ordered_json byLevel = nlohmann::ordered_json::array();
        for (int level : c.params.measured()) {
            // The level goes in before the update, so it stays ahead of the parameters in the
            // ordered object.
            nlohmann::ordered_json calibrated = {{"level", level}};
            calibrated.update(parametersJson(c.params.at(level)));
            byLevel.push_back(calibrated);
        }
        parameters["by_level"] = byLevel;
        parameters["between_levels"] = "interpolated";
    }
    nlohmann::ordered_json schedule = nlohmann::ordered_json::array();
    // Each step becomes a pair of seconds and level, so level 128 from 2.5 s on is [2.5, 128].
    for (const LevelStep& step : c.schedule.steps) schedule.push_back(nlohmann::ordered_json::array({step.seconds, step.level}));
    nlohmann::ordered_json levels;
    levels["source"] = c.levelsFile.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(c.levelsFile);
    levels["scale"] = c.levelScale;
    levels["schedule"] = schedule;
    parameters["levels"] = levels;
    return parameters;
}

// The panel flag comes from the context, not from the frame, so the frames of a report all have
// the same fields and fit one csv table.
Record frameRecord(const TimelineFrame& f, bool panel) {
    Record r = {{"frame", f.index}, {"seconds", f.seconds}, {"held_seconds", f.held},
                {"level", f.level}, {"sampled", f.sampled}, {"full_scan", f.fullScan}};
    if (panel) r.emplace_back("panel", f.panel);
    return r;
}

// One recording's fields, for every exact format: csv gives its frames a table of their
// own and its summary a column for each field (empty where there is none); json leaves
// out the summary's fields that hold no value.
Record timelineRecord(const Timeline& t, const TimelineContext& c, const std::vector<Timeline>& timelines,
                      const nlohmann::ordered_json& parameters, const BudgetColumns* budget) {
    // Assigning by name appends a new key, so the object keeps the order of summaryFields. A name
    // used twice there would silently overwrite the earlier value.
    nlohmann::ordered_json summary = nlohmann::ordered_json::object();
    for (const auto& field : summaryFields(t, c, timelines)) summary[field.first] = field.second;
    Field summaryGroup = group("summary", summary);
    // The nulls stay in the group, where csv needs them as empty columns; this flag drops them
    // from json.
    summaryGroup.jsonOmitsNull = true;
    Field sizeChanges("size_changes", sizeChangesJson(t));
    // The field carries two forms: the array is its json value, and this flat text is what fits a
    // single csv cell.
    sizeChanges.csvText = sizeChangesCsv(t);
    std::vector<Record> frames;
    for (const TimelineFrame& f : t.frames) frames.push_back(frameRecord(f, !c.panelFile.empty()));
    Record record = {
        {"file", t.file},
        {"width", t.width},
        {"height", t.height},
        {"codec", t.codec},
        summaryGroup,
        group("calibration", calibrationJson(c.source), "calibration_"),
        group("colour", colourJson(t.colour), "colour_"),
        {"rotation_degrees", t.rotation ? nlohmann::ordered_json(*t.rotation) : nlohmann::ordered_json(nullptr)},
        sizeChanges,
        group("parameters", parameters),
        group("pattern", patternJson(coverageOf(t, c)), "pattern_"),
    };
    // The optional fields depend on the context and on whether there is a budget, not on the
    // recording, so the records of a report line up. The frames go last, after the fields that
    // describe the whole recording.
    if (!c.panelFile.empty()) record.emplace_back("panel", c.panelFile);
    if (budget != nullptr) addBudgetFields(record, *budget);
    record.push_back(nested("frames", std::move(frames)));
    return record;
}

Records timelineRecords(const TimelineContext& c, const std::vector<Timeline>& timelines) {
    // The parameters are the same for all recordings, so they are built once and shared with the
    // prototype.
    const nlohmann::ordered_json parameters = parametersOf(c);
    Records r;
    const bool budgets = !c.budget.inputs.empty();
    for (size_t i = 0; i < timelines.size(); ++i) {
        // The input is found by position, so a budget list shorter than the recordings would be
        // read past its end. A null pointer tells timelineRecord to leave the budget fields out.
        r.records.push_back(timelineRecord(timelines[i], c, timelines, parameters, budgets ? &c.budget.inputs[i] : nullptr));
    }
    // An empty verdict gives the prototype the budget columns, and withBaseline is set from the
    // context so that the baseline columns are there exactly when a baseline file is named.
    BudgetColumns noBudget;
    noBudget.withBaseline = !c.budget.baselineFile.empty();
    Timeline none;
    // The prototype is an ordinary record made from an empty recording, so its field names come
    // from the same code as the real ones. It needs this one blank frame: with no frame at all,
    // the names of the frame columns would be missing from it.
    none.frames.push_back(TimelineFrame{});
    r.prototype = timelineRecord(none, c, timelines, parameters, budgets ? &noBudget : nullptr);
    return r;
}

}  // namespace

// The order of the tests matters: RGB has no matrix to speak of, and an override hides whatever
// the stream declares. After those come both declared, neither declared, and the two mixed cases.
// timelinePlot compares these texts to decide whether recordings share their colour handling, so
// handling that differs has to read differently.
std::string colourText(const FrameColour& colour) {
    if (colour.rgb) return "RGB pixels, no colour matrix";
    std::string text = std::string(matrixName(colour.matrix)) + ", " + (colour.fullRange ? "full" : "limited") + " range, ";
    if (colour.overridden) return text + "given instead of what the stream declares";
    if (colour.matrixDeclared && colour.rangeDeclared) return text + "as the stream declares";
    if (!colour.matrixDeclared && !colour.rangeDeclared) return text + "assumed (the stream declares neither)";
    return text + (colour.matrixDeclared ? "the matrix declared, the range assumed" : "the range declared, the matrix assumed");
}

// Only '/' separates folders here. A path without one comes back whole, "runs/a.mp4" gives
// "a.mp4", and a path that ends in '/' gives an empty name.
std::string basename(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

double chargeMah(double energy, double volts) { return energy / (volts * 3600.0); }

void writeTimelineReport(std::ostream& out, Format format, const TimelineContext& context,
                         const std::vector<Timeline>& timelines) {
    // The second writer returns records whose fields hold both their csv and their json form, and
    // the third entry is left null. The writers keep references to the context and the recordings,
    // so they have to run before this function returns.
    writeInFormat(out, format,
                  {[&](std::ostream& o) { writeTable(o, context, timelines); },
                   [&] { return timelineRecords(context, timelines); }, nullptr});
}

}  // namespace pixpower
