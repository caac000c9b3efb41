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

void addBudgetFigureOption(CLI::App& app, std::string& value) {
    app.add_option("--budget-on", value,
                   "the figure the budgets are on: full-scan (the default), sampled (what the phone reports) or "
                   "panel (the default with --panel)")
        ->type_name("full-scan|sampled|panel");
}

BudgetOn budgetOn(const std::string& asked, bool havePanel) {
    if (asked.empty()) return havePanel ? BudgetOn::Panel : BudgetOn::FullScan;
    if (asked == "full-scan") return BudgetOn::FullScan;
    if (asked == "sampled") return BudgetOn::Sampled;
    if (asked == "panel") {
        if (!havePanel) throw UsageError("--budget-on panel needs --panel");
        return BudgetOn::Panel;
    }
    throw UsageError("--budget-on takes full-scan, sampled or panel, not '" + excerpt(asked) + "'");
}

std::string budgetFigureName(BudgetOn on) {
    switch (on) {
        case BudgetOn::Sampled: return "sampled";
        case BudgetOn::Panel: return "panel";
        case BudgetOn::FullScan: break;
    }
    return "full-scan";
}

namespace {

// " (30 s against 15 s)" where two recordings' lengths differ, so that a mean power's
// comparison says what it is a mean over.
std::string lengthsText(const BudgetFigure& f, const BudgetFigure& first) {
    if (f.seconds < 0 || first.seconds < 0 || rounded(f.seconds, 2) == rounded(first.seconds, 2)) return "";
    return ", " + rounded(f.seconds, 2) + " s against " + rounded(first.seconds, 2) + " s";
}

}  // namespace

int sayOverBudget(const Console& console, const std::vector<BudgetFigure>& figures, const std::optional<double>& max,
                  const std::optional<double>& maxIncrease, const BudgetTerms& terms) {
    int status = 0;
    for (const BudgetFigure& f : figures) {
        if (max && f.total > *max) {
            console.err << "pixpower: over budget: " << printable(f.file) << " draws " << significant(f.total) << " ("
                        << terms.total << "), above " << terms.flag << " " << parameterText(*max) << "\n";
            status = kOverBudget;
        }
        if (maxIncrease && &f != &figures.front()) {
            const BudgetFigure& first = figures.front();
            const double increase = changePercent(f.rate, first.rate);
            // No percentage of a first figure of 0 or below: any rise is over the budget,
            // said in the unit.
            if (std::isnan(increase) && f.rate > first.rate) {
                console.err << "pixpower: over budget: " << printable(f.file) << " draws +"
                            << significant(f.rate - first.rate) << " against " << printable(first.file) << " ("
                            << terms.rate << lengthsText(f, first) << "), whose " << significant(first.rate)
                            << " has no percentage, so any rise is above --max-increase " << parameterText(*maxIncrease)
                            << "\n";
                status = kOverBudget;
            } else if (increase > *maxIncrease) {
                console.err << "pixpower: over budget: " << printable(f.file) << " draws " << signedPercent(increase)
                            << " against " << printable(first.file) << " (" << terms.rate << lengthsText(f, first)
                            << "), above --max-increase " << parameterText(*maxIncrease) << "\n";
                status = kOverBudget;
            }
        }
    }
    return status;
}

}  // namespace pixpower
