/*
 * Writes the power estimates of one or more screens as a table or as records. writeReport passes
 * both forms to writeInFormat: writeTable prints the estimates, then the notes, the optional
 * region tables and the baseline lines, while estimateRecords builds one record per estimate with
 * the same figures as fields. Options in EstimateReport, such as a panel file, comparison, regions
 * and views, decide which columns and fields appear in both forms. The first estimate is the base
 * for comparisons, so the order of `estimates` matters, and the budget's inputs run parallel to
 * it.
 */
#include "tools/pixpower/output/report.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

#include "tools/pixpower/base/text_format.h"
#include "tools/pixpower/estimate/frame_estimate.h"
#include "tools/pixpower/records/report_fields.h"
#include "tools/pixpower/sampling/moved_patterns.h"

namespace pixpower {
namespace {

// A region's saving: the full scan with it black against the screen's, in the unit and in percent.
double savingOf(const RegionFigures& f, const ImageEstimate& e) { return f.fullScanBlack - e.fullScan; }

// Where a region lies: on the screen (""), or as the table says it.
std::string placementOf(const RegionFigures& f, const ImageEstimate& e) {
    // The checks run from the strongest statement to the weakest: a region without area is called
    // that even if it also starts beyond the screen, and "clipped" is left for one that starts on
    // the screen but is not wholly inside.
    const ScreenRegion& r = f.region;
    if (r.width == 0 || r.height == 0) return "of zero size";
    if (r.x >= e.width || r.y >= e.height) return "off the screen";
    return f.inside ? "" : "clipped to the screen";
}

void writeRegions(std::ostream& out, const ImageEstimate& e, double self, bool panel, bool views) {
    // The percentages below are taken of these remainders, not of the whole figures. With a full
    // scan of 300 and a self of 60, a region's share of 24 is 24 of 240, or 10 %.
    const double aboveSelf = e.fullScan - self, panelAbove = e.panel - e.panelBlack;
    out << "\n" << (views ? "views" : "regions") << " of " << printable(e.file) << ": each one's share of the device's full scan above self ("
        << significant(aboveSelf) << " of " << significant(e.fullScan) << ")";
    if (panel) out << " and of the panel's power above black (" << significant(panelAbove) << ")";
    out << ", and the device's full scan with it black (negative: less power)\n";
    // Views are indented as they nest; a name longer than the column is cut at its end.
    auto shown = [&](const RegionFigures& f) {
        // Two spaces per level, held to 12 levels, so the indent stops at 24 characters and a
        // deeply nested view keeps room for part of its name.
        return std::string(views ? size_t(std::min(f.region.depth, 12)) * 2 : 0, ' ') + printable(f.region.name);
    };
    size_t nameWidth = 20;
    // The name column grows with the longest indented name but stays between 20 and 44 characters.
    for (const RegionFigures& f : e.regions) nameWidth = std::max(nameWidth, std::min<size_t>(shown(f).size(), 44));
    char line[512];
    // Cuts or pads a text to exactly nameWidth. At a width of 20, a name of 25 characters keeps
    // its first 17 and gets three dots. The minimum width of 20 also keeps nameWidth - 3 from
    // wrapping below zero.
    auto name = [&](const std::string& text) {
        const std::string cut = text.size() > nameWidth ? text.substr(0, nameWidth - 3) + "..." : text;
        return cut + std::string(nameWidth - cut.size(), ' ');
    };
    // The heading is put together in the same pieces and under the same conditions as the rows
    // below, so a column added or widened here needs the same change there.
    snprintf(line, sizeof(line), " %6s %6s %6s %6s %10s %8s", "x", "y", "width", "height", "share", "share %");
    out << name(views ? "view" : "region") << line;
    if (views) out << "    own %";
    snprintf(line, sizeof(line), " %14s %20s %13s", "with it black", "saving", "exact saving");
    out << line << (panel ? "  panel share %" : "") << (panel && views ? "  panel own %" : "") << "\n";
    double owned = 0, panelOwned = 0;
    for (const RegionFigures& f : e.regions) {
        // Negative when blackening the region lowers the figure: a full scan of 300 that falls to
        // 280 gives -20. A plus sign is added by hand for zero and above, as a negative number
        // brings its own minus.
        const double saving = savingOf(f, e);
        snprintf(line, sizeof(line), " %6u %6u %6u %6u %10s %8s", f.region.x, f.region.y, f.region.width, f.region.height,
                 significant(f.share).c_str(), percent(percentOf(f.share, aboveSelf)).c_str());
        out << name(shown(f)) << line;
        if (views) {
            snprintf(line, sizeof(line), " %8s", percent(percentOf(f.ownShare, aboveSelf)).c_str());
            out << line;
        }
        snprintf(line, sizeof(line), " %14s %20s %13s", significant(f.fullScanBlack).c_str(),
                 ((saving >= 0 ? "+" : "") + significant(saving) + " (" + signedPercent(errorPercent(f.fullScanBlack, e.fullScan)) + ")").c_str(),
                 ((f.savingUntruncated >= 0 ? "+" : "") + significant(f.savingUntruncated)).c_str());
        out << line;
        if (panel) {
            snprintf(line, sizeof(line), "  %13s", percent(percentOf(f.panelShare, panelAbove)).c_str());
            out << line;
        }
        if (panel && views) {
            snprintf(line, sizeof(line), "  %11s", percent(percentOf(f.ownPanelShare, panelAbove)).c_str());
            out << line;
        }
        const std::string placement = placementOf(f, e);
        out << (placement.empty() ? "" : "  (" + placement + ")") << "\n";
        // Own shares are summed rather than full shares, because a view's full share repeats those
        // of the views inside it and the total would count them more than once.
        owned += f.ownShare;
        panelOwned += f.ownPanelShare;
    }
    if (views) {
        out << "share %: the view with the views it holds; own %: what it shows on top of them, which adds up over the\n"
               "views to 100 % of what they cover";
        // What no view accounts for: with 240 above self and 228 owned, 12 remain, or 5 %.
        // Remainders under 0.005 % are left out so that rounding in the sums prints no note, and
        // fabs lets a negative remainder show as well.
        const double outside = percentOf(aboveSelf - owned, aboveSelf);
        if (std::fabs(outside) >= 0.005) out << " (" << percent(outside) << " of the screen's share lies outside every view)";
        if (panel) {
            const double panelOutside = percentOf(panelAbove - panelOwned, panelAbove);
            if (std::fabs(panelOutside) >= 0.005) out << " (" << percent(panelOutside) << " of the panel's)";
        }
        out << "\n";
    }
    out << "the shares are the model's own attribution and add up to the figure above self; a region's saving is\n"
           "computed with it black, and the savings of several regions do not add (the model squares its averages);\n"
           "the device truncates its channel averages to whole numbers, so a small region's saving moves in steps\n"
           "(it may be 0): the exact saving is the same model's on the exact averages\n";
}

void writeTable(std::ostream& out, const EstimateReport& r) {
    // With no estimates the table is empty, and the use of front() further down relies on this
    // return.
    if (r.estimates.empty()) return;
    out << calibrationLine(r.source) << "\n";
    out << parametersLine(r.params) << ", level " << r.level << "\n";
    if (!r.at.empty()) out << "the frame shown " << r.at << " of each source\n";
    size_t fileWidth = 4;
    // The column fits the longest file name up to 200 characters. Longer names are still printed
    // whole and merely push their own row to the right.
    for (const ImageEstimate& e : r.estimates) fileWidth = std::max(fileWidth, std::min<size_t>(printable(e.file).size(), 200));
    const bool panel = !r.panelFile.empty();
    // A NaN likelyError means that no such figure exists for the screen. One screen that has it is
    // enough to add the column for all rows, where the others show a dash.
    const bool few = std::any_of(r.estimates.begin(), r.estimates.end(), [](const ImageEstimate& e) { return !std::isnan(e.likelyError); });
    if (panel) out << "panel: " << printable(r.panelFile) << ", the power the panel model gives each screen\n";
    // Both the heading and the data rows go through this lambda, so the optional columns cannot
    // drift apart. Callers pass every text, and those whose column is switched off are ignored.
    // The file name is streamed outside `line`, so its length does not count against the buffer.
    auto row = [&](const std::string& file, const std::string& size, const std::string& sampled, const std::string& full,
                   const std::string& difference, const std::string& panelFigure, const std::string& vsPanel,
                   const std::string& vsSampled, const std::string& vsFull, const std::string& vsFirstPanel,
                   const std::string& frame, const std::string& likely) {
        char line[512];
        snprintf(line, sizeof(line), " %11s %10s %10s %10s", size.c_str(), sampled.c_str(), full.c_str(), difference.c_str());
        // The inner min keeps the unsigned subtraction from wrapping when the name is longer than
        // the column.
        out << file << std::string(fileWidth - std::min(file.size(), fileWidth), ' ') << line;
        if (panel) {
            snprintf(line, sizeof(line), " %10s %16s", panelFigure.c_str(), vsPanel.c_str());
            out << line;
        }
        if (r.compare) {
            snprintf(line, sizeof(line), " %20s %20s", vsSampled.c_str(), vsFull.c_str());
            out << line;
            if (panel) {
                snprintf(line, sizeof(line), " %20s", vsFirstPanel.c_str());
                out << line;
            }
        }
        if (few) {
            snprintf(line, sizeof(line), " %14s", likely.c_str());
            out << line;
        }
        if (!r.at.empty()) out << "  " << frame;
        out << "\n";
    };
    // Without a calibration the device's figures are in no unit: against the panel's they
    // give no percentage.
    const bool unitless = r.source.kind == "defaults";
    row("file", "size", "sampled", "full scan", "difference", "panel", "sampled vs panel", "sampled vs first",
        "full scan vs first", "panel vs first", r.at.empty() ? "" : "frame", "sampled off by");
    const ImageEstimate& first = r.estimates.front();
    // Collects the screen sizes whose samples fall in few columns, so that the note can be given
    // per size and not per image.
    std::set<std::pair<uint32_t, uint32_t>> fewColumns;
    for (const ImageEstimate& e : r.estimates) {
        // Compared by address, so a later image with the same name or the same figures still gets
        // its comparison; only the base row shows dashes.
        const bool isFirst = &e == &first;
        row(printable(e.file), std::to_string(e.width) + "x" + std::to_string(e.height), significant(e.sampled),
            significant(e.fullScan), signedPercent(e.differencePercent), significant(e.panel),
            unitless ? "-" : signedPercent(errorPercent(e.sampled, e.panel)),
            isFirst ? "-" : changeAgainst(e.sampled, first.sampled),
            isFirst ? "-" : changeAgainst(e.fullScan, first.fullScan), isFirst ? "-" : changeAgainst(e.panel, first.panel),
            e.frame, std::isnan(e.likelyError) ? "-" : "~" + percent(e.likelyError) + " !");
        if (coversFewColumns(e.coverage, e.width)) fewColumns.insert({e.width, e.height});
    }
    if (panel && !unitless) out << "sampled vs panel: how far the device's estimate is from the panel's power\n";
    if (panel && unitless) {
        out << "sampled vs panel: left out, the device's built-in defaults give figures in no unit (calibrate it to compare)\n";
    }
    if (few) {
        out << "sampled off by (!): the samples fall in few pixel columns, so the sampled figure rests on the columns\n"
               "they hit; moved to " << kMovedPatterns << " other columns of the same screen it is off by this much (median)\n";
    }
    if (r.compare) out << "vs first: the difference from the first image (negative: less power)\n";
    if (r.regions) {
        for (const ImageEstimate& e : r.estimates) writeRegions(out, e, r.params.self, panel, r.views);
    }
    for (const ImageEstimate& e : r.estimates) {
        // erase returns 1 only the first time a size is found, so three screens of 1080x2400 give
        // one note, with the coverage of the first of them.
        if (fewColumns.erase({e.width, e.height}) == 1) out << fewColumnsNote(e.coverage, e.width, e.height);
    }
    std::vector<std::string> files;
    for (const ImageEstimate& e : r.estimates) files.push_back(e.file);
    // The files go along in the order of the estimates. An empty `inputs` means that no budget was
    // asked for, and the check also guards the access to inputs[0].
    if (!r.budget.inputs.empty()) writeBaselineLines(out, r.budget, files, r.budget.inputs[0].figure + " power");
}

// Json leaves calibrated_levels out where no calibration made level by level is in force.
Field parametersGroup(const nlohmann::ordered_json& parameters) {
    Field f = group("parameters", parameters);
    f.jsonOmitsNull = true;
    return f;
}

// One estimate's fields, for every exact format.
Record estimateRecord(const ImageEstimate& e, const EstimateReport& r, const ImageEstimate* first,
                      const BudgetColumns* budget) {
    nlohmann::ordered_json parameters = parametersJson(r.params);
    parameters["level"] = r.level;
    parameters["calibrated_levels"] = calibratedLevels(r.source);
    // These fields are present in every record. A missing likelyError is written as few_columns
    // false with an explicit null, so a reader never meets a NaN.
    Record record = {
        {"file", e.file},
        {"width", e.width},
        {"height", e.height},
        {"sampled", e.sampled},
        {"full_scan", e.fullScan},
        {"difference_percent", e.differencePercent},
        {"few_columns", !std::isnan(e.likelyError)},
        {"likely_error_percent", std::isnan(e.likelyError) ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(e.likelyError)},
    };
    if (!r.panelFile.empty()) {
        record.emplace_back("panel", e.panel);
        // Built-in defaults give the device's figure no unit, so the percentage against the panel
        // is null here, just as the table shows a dash.
        record.emplace_back("sampled_vs_panel_percent", r.source.kind == "defaults"
                                                            ? nlohmann::ordered_json(nullptr)
                                                            : nlohmann::ordered_json(errorPercent(e.sampled, e.panel)));
    }
    if (!r.at.empty()) record.emplace_back("frame", e.frame);
    if (r.compare) {
        // The base itself and the prototype, which has no base, have nothing to be compared with.
        // Their vs_first fields are still written, as nulls, so the records keep one shape.
        const bool none = first == nullptr || first == &e;
        auto number = [&](double v) { return none ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(v); };
        auto vsPercent = [&](double value, double base) {
            return none ? nlohmann::ordered_json(nullptr) : changePercentJson(value, base);
        };
        // With sampled figures of 110 here and 100 in the first image, `sampled` is 10. The
        // fallback of 0 only keeps the null pointer from being read; the result is null in that
        // case anyway.
        record.push_back(group("vs_first",
                               {{"sampled", number(e.sampled - (first ? first->sampled : 0))},
                                {"sampled_percent", vsPercent(e.sampled, first ? first->sampled : 0)},
                                {"full_scan", number(e.fullScan - (first ? first->fullScan : 0))},
                                {"full_scan_percent", vsPercent(e.fullScan, first ? first->fullScan : 0)}},
                               "vs_first_"));
        if (!r.panelFile.empty()) {
            // The panel's figures are added to the group just pushed. The reference is used at
            // once, since adding another field to the record could move the group.
            nlohmann::ordered_json& vs = record.back().value;
            vs["panel"] = number(e.panel - (first ? first->panel : 0));
            vs["panel_percent"] = vsPercent(e.panel, first ? first->panel : 0);
        }
    }
    if (r.regions) {
        std::vector<Record> rows;
        for (const RegionFigures& f : e.regions) {
            const double saving = f.fullScanBlack - e.fullScan;
            rows.push_back({{"name", f.region.name},
                            {"x", f.region.x},
                            {"y", f.region.y},
                            {"width", f.region.width},
                            {"height", f.region.height},
                            {"inside", f.inside},
                            {"share", f.share},
                            {"share_percent", percentOf(f.share, e.fullScan - r.params.self)},
                            {"full_scan_black", f.fullScanBlack},
                            {"saving", saving},
                            {"saving_percent", errorPercent(f.fullScanBlack, e.fullScan)},
                            {"saving_untruncated", f.savingUntruncated}});
            // Valid only until the next row is pushed, so the optional fields are filled in within
            // the same pass of the loop.
            Record& row = rows.back();
            if (r.views) {
                const std::string placement = placementOf(f, e);
                row.emplace_back("placement", placement.empty() ? "on the screen" : placement);
                row.emplace_back("depth", f.region.depth);
                // `parent` is an index into this same `regions` list, negative for a view without
                // one. Sorting or filtering the list before this point would make the names wrong
                // unless the indices were changed with it.
                row.emplace_back("parent", f.region.parent < 0 ? nlohmann::ordered_json(nullptr)
                                                               : nlohmann::ordered_json(e.regions[size_t(f.region.parent)].region.name));
                row.emplace_back("own_share", f.ownShare);
                row.emplace_back("own_share_percent", percentOf(f.ownShare, e.fullScan - r.params.self));
            }
            if (!r.panelFile.empty()) {
                row.emplace_back("panel_share", f.panelShare);
                row.emplace_back("panel_share_percent", percentOf(f.panelShare, e.panel - e.panelBlack));
                if (r.views) {
                    row.emplace_back("panel_own_share", f.ownPanelShare);
                    row.emplace_back("panel_own_share_percent", percentOf(f.ownPanelShare, e.panel - e.panelBlack));
                }
            }
        }
        record.push_back(nested("regions", std::move(rows)));
    }
    if (budget != nullptr) addBudgetFields(record, *budget);
    record.push_back(group("calibration", calibrationJson(r.source), "calibration_"));
    record.push_back(parametersGroup(parameters));
    record.push_back(group("pattern", patternJson(e.coverage), "pattern_"));
    return record;
}

Records estimateRecords(const EstimateReport& r) {
    Records records;
    const ImageEstimate* first = r.estimates.empty() ? nullptr : &r.estimates.front();
    const bool budgets = !r.budget.inputs.empty();
    for (size_t i = 0; i < r.estimates.size(); ++i) {
        // The budget's inputs are read by the estimate's position, so there must be at least as
        // many of them, in the same order.
        records.records.push_back(estimateRecord(r.estimates[i], r, first, budgets ? &r.budget.inputs[i] : nullptr));
    }
    // The prototype is a record built from blank figures under the report's own options, so it
    // carries the fields that the real ones do. The one blank region is there because an empty
    // list would leave the fields of "regions" unseen.
    ImageEstimate none{};
    none.regions.push_back(RegionFigures{});
    BudgetColumns noBudget;
    // Copied from the report so that the prototype's budget fields reflect whether a baseline was
    // given.
    noBudget.withBaseline = !r.budget.baselineFile.empty();
    records.prototype = estimateRecord(none, r, nullptr, budgets ? &noBudget : nullptr);
    return records;
}

}  // namespace

void writeReport(std::ostream& out, Format format, const EstimateReport& report) {
    // Without estimates the table prints nothing, while the records form still carries its
    // prototype. Both callbacks hold `report` by reference, so it is read while writeInFormat runs
    // and is not copied.
    writeInFormat(out, format,
                  {[&](std::ostream& o) { writeTable(o, report); }, [&] { return estimateRecords(report); }, nullptr});
}

}  // namespace pixpower
