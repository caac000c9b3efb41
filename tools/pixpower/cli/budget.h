#pragma once

#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "tools/pixpower/cli/console.h"

namespace pixpower {

// The exit status of a run whose report is whole but an input went over its budget.
constexpr int kOverBudget = 3;

// One input's figure a budget is set on: a still's full-scan power, a recording's
// full-image energy.
struct BudgetFigure {
    std::string file;
    double value;
};

// A budget flag (--max-power, --max-energy: `what` is "a power" or "an energy"; or
// --max-increase with `what` empty): a finite number above 0, or of 0 or more for the
// increase. One that is not is a usage error said as it was given, before anything is read.
void addBudgetOption(CLI::App& app, const std::string& name, std::optional<double>& value, const std::string& what,
                     const std::string& description);

// One line on stderr for each input over `max` (`flag`) or above the first input by more
// than `maxIncrease` percent; kOverBudget when there was one, else 0.
int sayOverBudget(const Console& console, const std::vector<BudgetFigure>& figures, const std::optional<double>& max,
                  const std::optional<double>& maxIncrease, const std::string& what, const std::string& flag);

}  // namespace pixpower
