#pragma once

#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "tools/pixpower/cli/baseline.h"
#include "tools/pixpower/cli/console.h"
#include "tools/pixpower/records/budget_fields.h"

namespace pixpower {

// The exit status of a run whose report is whole but an input went over its budget.
constexpr int kOverBudget = 3;

// Which of an input's figures the budgets are on.
enum class BudgetOn { FullScan, Sampled, Panel };

// One input's figures a budget is set on: `total` against the maximum (a still's power, a
// recording's energy) and `rate` against the first input (a power, so that recordings of
// other lengths compare alike). `seconds` is a recording's length, else below 0.
struct BudgetFigure {
    std::string file;
    double total;
    double rate;
    double seconds = -1;
};

// What the figures are called in the lines said: "full-scan power", "sampled energy".
struct BudgetTerms {
    std::string total;  // with the maximum
    std::string rate;   // with the increase
    std::string flag;   // the maximum's own flag
};

// A budget flag (--max-power, --max-energy: `what` is "a power" or "an energy"; or
// --max-increase with `what` empty): a finite number above 0, or of 0 or more for the
// increase. One that is not is a usage error said as it was given, before anything is read.
void addBudgetOption(CLI::App& app, const std::string& name, std::optional<double>& value, const std::string& what,
                     const std::string& description);

// --budget-on FIGURE: full-scan (the default), sampled (what the phone reports) or panel
// (the default with --panel; refused without one by `budgetOn`).
void addBudgetFigureOption(CLI::App& app, std::string& value);

// The figure asked for, or the default: the panel's with a panel model, else the full scan.
BudgetOn budgetOn(const std::string& asked, bool havePanel);

// "full-scan", "sampled" or "panel".
std::string budgetFigureName(BudgetOn on);

// What an input's rate is compared with for --max-increase: the first input's, or its
// entry in an earlier run's report (--baseline); `name` says it in the lines ("first.png",
// "base.json's first.png").
struct BudgetReference {
    std::string name;
    std::string file;  // the reference's own file, as its report names it
    double rate;
    double seconds = -1;
};

// Each input's reference: the first input's for every other, none for the first.
std::vector<std::optional<BudgetReference>> againstFirst(const std::vector<BudgetFigure>& figures);

// Whether each input is over `max` or above its reference by more than `maxIncrease`
// percent, and the line on stderr that says so for each budget it is over.
struct BudgetVerdict {
    bool over = false;
    std::vector<std::string> lines;
};
std::vector<BudgetVerdict> judgeBudgets(const std::vector<BudgetFigure>& figures,
                                        const std::vector<std::optional<BudgetReference>>& references,
                                        const std::optional<double>& max, const std::optional<double>& maxIncrease,
                                        const BudgetTerms& terms);

// --baseline REPORT.json: an earlier run's json report to compare each input with.
void addBaselineOption(CLI::App& app, std::string& value, bool recordings);

// Each input's entry of the same name in `baseline` as its reference (none where it has
// none, or no panel figure where the budgets are on the panel's), and the entries no input
// took.
struct BaselineMatch {
    std::vector<std::optional<BudgetReference>> references;
    std::vector<std::string> unmatched;
};
BaselineMatch matchBaseline(const std::string& path, const std::map<std::string, BaselineEntry>& baseline,
                            const std::vector<BudgetFigure>& figures, BudgetOn on);

// What the reports show of the budgets: nothing where no budget or baseline was given.
BudgetReport budgetReport(const std::vector<BudgetFigure>& figures, const std::vector<BudgetVerdict>& verdicts,
                          const std::vector<std::optional<BudgetReference>>& references, BudgetOn on, bool shown,
                          const std::string& baselinePath, const std::vector<std::string>& unmatched);

// The verdicts' lines on stderr; kOverBudget when an input was over, else 0.
int sayOverBudget(const Console& console, const std::vector<BudgetVerdict>& verdicts);

}  // namespace pixpower
