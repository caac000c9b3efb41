/*
 * Presents budget verdicts in two ways: as groups of fields added to a record, and as lines of
 * text for people. Both read BudgetColumns, where an absent baselineFile means the earlier report
 * had no entry for that input. The text side pairs verdicts with file names by position, so both
 * lists must be in the same order.
 */
#include "tools/pixpower/records/budget_fields.h"

#include <algorithm>
#include <cstdio>

#include "tools/pixpower/base/text_format.h"
#include "tools/pixpower/estimate/frame_estimate.h"
#include "tools/pixpower/records/report_fields.h"

namespace pixpower {

void addBudgetFields(Record& record, const BudgetColumns& c) {
    if (c.withBaseline) {
        const nlohmann::ordered_json none(nullptr);
        const bool has = c.baselineFile.has_value();
        // Without an entry the four members stay, as nulls, so the record keeps its csv columns in
        // line with the header.
        record.push_back(group("baseline",
                               {{"file", has ? nlohmann::ordered_json(*c.baselineFile) : none},
                                {"value", has ? nlohmann::ordered_json(c.baselineValue) : none},
                                {"change", has ? nlohmann::ordered_json(c.value - c.baselineValue) : none},
                                {"change_percent", has ? changePercentJson(c.value, c.baselineValue) : none}},
                               "baseline_"));
    }
    record.push_back(group("budget", {{"figure", c.figure}, {"over", c.over}}, "budget_"));
}

void writeBaselineLines(std::ostream& out, const BudgetReport& r, const std::vector<std::string>& files,
                        const std::string& what) {
    if (r.baselineFile.empty()) return;
    out << "\nagainst the baseline " << printable(r.baselineFile) << " (" << what << "; negative: less power):\n";
    size_t width = 4;
    // A name over 200 bytes overhangs its own row instead of pushing the figures of all rows to
    // the right.
    for (const std::string& f : files) width = std::max(width, std::min<size_t>(printable(f).size(), 200));
    for (size_t i = 0; i < files.size() && i < r.inputs.size(); ++i) {
        const BudgetColumns& c = r.inputs[i];
        const std::string name = printable(files[i]);
        // The min keeps the unsigned subtraction from wrapping when the name is longer than the
        // capped width.
        out << "  " << name << std::string(width - std::min(width, name.size()), ' ');
        if (!c.baselineFile) {
            out << "  not in the baseline\n";
            continue;
        }
        char line[160];
        snprintf(line, sizeof(line), "  %10s -> %10s  %22s", significant(c.baselineValue).c_str(), significant(c.value).c_str(),
                 changeAgainst(c.value, c.baselineValue).c_str());
        out << line << (c.over ? "  over budget" : "") << "\n";
    }
    for (const std::string& f : r.onlyInBaseline) out << "  " << printable(f) << ": in the baseline, not given\n";
}

}  // namespace pixpower
