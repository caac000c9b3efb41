#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/pixpower/records/records.h"

namespace pixpower {

// One input's budget verdict and what it was compared with, for the reports: shown where a
// budget or a baseline was given.
struct BudgetColumns {
    std::string figure;  // "full-scan", "sampled" or "panel"
    bool over = false;
    // With --baseline: the entry of the same name in the earlier report, where it has one.
    bool withBaseline = false;
    std::optional<std::string> baselineFile;
    double baselineValue = 0, value = 0;  // the compared figures (a power; a timeline's mean)
};

// The verdicts of a run, one per input in the report's order (empty: nothing to show), and
// the earlier report's entries no input matched.
struct BudgetReport {
    std::vector<BudgetColumns> inputs;
    std::string baselineFile;           // --baseline, where given
    std::vector<std::string> onlyInBaseline;
};

// "budget": {"figure", "over"} and, with a baseline, "baseline": {"file", "value",
// "change", "change_percent"} (nulls where it has no such entry).
void addBudgetFields(Record& record, const BudgetColumns& columns);

// The table's lines for a baseline: each input against its entry, in the unit and in
// percent, over-budget ones marked, and what either side lacks.
void writeBaselineLines(std::ostream& out, const BudgetReport& report, const std::vector<std::string>& files,
                        const std::string& what);

}  // namespace pixpower
