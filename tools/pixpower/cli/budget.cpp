#include "tools/pixpower/cli/budget.h"

#include <cmath>

#include "tools/pixpower/base/failure.h"
#include "tools/pixpower/base/text_format.h"
#include "tools/pixpower/estimate/frame_estimate.h"

namespace pixpower {

void refuseBudgetsOutOfRange(const std::optional<double>& maxPower, const std::optional<double>& maxEnergy,
                             const std::optional<double>& maxIncrease) {
    if (maxPower && !(*maxPower > 0)) throw UsageError("--max-power takes a power above 0, not " + exactDouble(*maxPower));
    if (maxEnergy && !(*maxEnergy > 0)) throw UsageError("--max-energy takes an energy above 0, not " + exactDouble(*maxEnergy));
    if (maxIncrease && !(*maxIncrease >= 0)) {
        throw UsageError("--max-increase takes a percent of 0 or more, not " + exactDouble(*maxIncrease));
    }
}

int sayOverBudget(const Console& console, const std::vector<BudgetFigure>& figures, const std::optional<double>& max,
                  const std::optional<double>& maxIncrease, const std::string& what, const std::string& flag) {
    int status = 0;
    for (const BudgetFigure& f : figures) {
        if (max && f.value > *max) {
            console.err << "pixpower: over budget: " << printable(f.file) << " draws " << significant(f.value) << " ("
                        << what << "), above " << flag << " " << parameterText(*max) << "\n";
            status = kOverBudget;
        }
        if (maxIncrease && &f != &figures.front()) {
            const BudgetFigure& first = figures.front();
            const double increase = changePercent(f.value, first.value);
            // No percentage of a first figure of 0 or below: any rise is over the budget,
            // said in the unit.
            if (std::isnan(increase) && f.value > first.value) {
                console.err << "pixpower: over budget: " << printable(f.file) << " draws +"
                            << significant(f.value - first.value) << " against " << printable(first.file) << " ("
                            << what << "), whose " << significant(first.value)
                            << " has no percentage, so any rise is above --max-increase " << parameterText(*maxIncrease)
                            << "\n";
                status = kOverBudget;
            } else if (increase > *maxIncrease) {
                console.err << "pixpower: over budget: " << printable(f.file) << " draws " << signedPercent(increase)
                            << " against " << printable(figures.front().file) << " (" << what
                            << "), above --max-increase " << parameterText(*maxIncrease) << "\n";
                status = kOverBudget;
            }
        }
    }
    return status;
}

}  // namespace pixpower
