#pragma once

#include <optional>
#include <string>
#include <vector>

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

// Throws UsageError for a budget that is not above 0 (a power or an energy) or a negative
// increase; before anything is read.
void refuseBudgetsOutOfRange(const std::optional<double>& maxPower, const std::optional<double>& maxEnergy,
                             const std::optional<double>& maxIncrease);

// One line on stderr for each input over `max` (`flag`) or above the first input by more
// than `maxIncrease` percent; kOverBudget when there was one, else 0.
int sayOverBudget(const Console& console, const std::vector<BudgetFigure>& figures, const std::optional<double>& max,
                  const std::optional<double>& maxIncrease, const std::string& what, const std::string& flag);

}  // namespace pixpower
