#include "tools/pixpower/cli/budget.h"

#include <cmath>

#include "tools/pixpower/base/failure.h"
#include "tools/pixpower/base/text_format.h"
#include "tools/pixpower/cli/options.h"
#include "tools/pixpower/estimate/frame_estimate.h"

namespace pixpower {

void addBudgetOption(CLI::App& app, const std::string& name, std::optional<double>& value, const std::string& what,
                     const std::string& description) {
    addFiniteOption(app, name, value, description)->each([name, what](const std::string& text) {
        double v = 0;
        if (!parseDecimal(text, &v)) return;  // said by the option's own check
        if (what.empty() && !(v >= 0) ) throw UsageError(name + " takes a percent of 0 or more, not " + text);
        if (!what.empty() && !(v > 0)) throw UsageError(name + " takes " + what + " above 0, not " + text);
    });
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
