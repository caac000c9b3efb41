#pragma once

#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "tools/pixpower/cli/console.h"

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

// One line on stderr for each input over `max` or above the first input by more than
// `maxIncrease` percent; kOverBudget when there was one, else 0.
int sayOverBudget(const Console& console, const std::vector<BudgetFigure>& figures, const std::optional<double>& max,
                  const std::optional<double>& maxIncrease, const BudgetTerms& terms);

}  // namespace pixpower
