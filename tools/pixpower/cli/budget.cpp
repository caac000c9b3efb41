/*
 * Judges inputs against a power or energy budget and words the outcome. The options check their
 * values while the command line is parsed, and budgetOn settles which figure counts. againstFirst
 * or matchBaseline then gives one reference per figure, which judgeBudgets turns into verdicts for
 * sayOverBudget to print and budgetReport to tabulate. Figures, references and verdicts are paired
 * by index throughout, so none of them may be sorted or filtered alone.
 */
#include "tools/pixpower/cli/budget.h"

#include <cmath>
#include <set>

#include "tools/pixpower/base/failure.h"
#include "tools/pixpower/base/json_text.h"
#include "tools/pixpower/base/text_format.h"
#include "tools/pixpower/cli/options.h"
#include "tools/pixpower/estimate/frame_estimate.h"

namespace pixpower {

void addBudgetOption(CLI::App& app, const std::string& name, std::optional<double>& value, const std::string& what,
                     const std::string& description) {
    // `name` and `what` are captured by value because the check runs at parsing, after this
    // function has returned.
    addFiniteOption(app, name, value, description)->each([name, what](const std::string& text) {
        double v = 0;
        if (!parseDecimal(text, &v)) return;  // said by the option's own check
        // Written as !(v >= 0) so that a NaN would be refused too, which v < 0 would let by. An
        // increase of 0 is allowed and means no rise at all, while a maximum of 0 is refused
        // below.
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
    // An empty string stands for the option not being given.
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

// ", 30.00 s against 15.00 s" where two recordings' lengths differ, so that a mean power's
// comparison says what it is a mean over.
std::string lengthsText(const BudgetFigure& f, const BudgetReference& against) {
    // Lengths are compared as they would be printed: 30.001 s and 30.004 s both read 30.00, so
    // nothing is said. A length below 0 is a still's.
    if (f.seconds < 0 || against.seconds < 0 || rounded(f.seconds, 2) == rounded(against.seconds, 2)) return "";
    return ", " + rounded(f.seconds, 2) + " s against " + rounded(against.seconds, 2) + " s";
}

}  // namespace

std::vector<std::optional<BudgetReference>> againstFirst(const std::vector<BudgetFigure>& figures) {
    std::vector<std::optional<BudgetReference>> references;
    for (const BudgetFigure& f : figures) {
        // The first input is told by its address, not its contents, so the same file given twice
        // still has its second copy compared. With no figures the loop does not run and front() is
        // not called.
        if (&f == &figures.front()) references.push_back(std::nullopt);
        else references.push_back(BudgetReference{printable(figures.front().file), figures.front().file, figures.front().rate,
                                                  figures.front().seconds});
    }
    return references;
}

std::vector<BudgetVerdict> judgeBudgets(const std::vector<BudgetFigure>& figures,
                                        const std::vector<std::optional<BudgetReference>>& references,
                                        const std::optional<double>& max, const std::optional<double>& maxIncrease,
                                        const BudgetTerms& terms) {
    // One verdict per figure from the start, so an input within its budgets keeps its place with
    // no lines.
    std::vector<BudgetVerdict> verdicts(figures.size());
    for (size_t i = 0; i < figures.size(); ++i) {
        const BudgetFigure& f = figures[i];
        BudgetVerdict& v = verdicts[i];
        const std::string file = printable(f.file);
        // Strictly above: a total equal to the maximum is within it.
        if (max && f.total > *max) {
            v.lines.push_back("pixpower: over budget: " + file + " draws " + significant(f.total) + " (" + terms.total +
                              "), above " + terms.flag + " " + parameterText(*max));
        }
        // An input with no reference, be it the first one or one the baseline lacks, is held to
        // the maximum alone.
        if (maxIncrease && i < references.size() && references[i]) {
            const BudgetReference& against = *references[i];
            // May be NaN, and NaN > *maxIncrease is false. That is why the NaN case is tested
            // first: against a reference of 0, a rate of 0.5 is reported in the unit, while a rate
            // of 0 gets no line.
            const double increase = changePercent(f.rate, against.rate);
            // No percentage of a reference of 0 or below: any rise is over the budget, said
            // in the unit.
            if (std::isnan(increase) && f.rate > against.rate) {
                v.lines.push_back("pixpower: over budget: " + file + " draws +" + significant(f.rate - against.rate) +
                                  " against " + against.name + " (" + terms.rate + lengthsText(f, against) + "), whose " +
                                  significant(against.rate) + " has no percentage, so any rise is above --max-increase " +
                                  parameterText(*maxIncrease));
            } else if (increase > *maxIncrease) {
                v.lines.push_back("pixpower: over budget: " + file + " draws " + signedPercent(increase) + " against " +
                                  against.name + " (" + terms.rate + lengthsText(f, against) + "), above --max-increase " +
                                  parameterText(*maxIncrease));
            }
        }
        // Derived from the lines, so an input over both budgets has two lines but counts as over
        // once.
        v.over = !v.lines.empty();
    }
    return verdicts;
}

int sayOverBudget(const Console& console, const std::vector<BudgetVerdict>& verdicts) {
    int status = 0;
    for (const BudgetVerdict& v : verdicts) {
        for (const std::string& line : v.lines) console.err << line << "\n";
        // Sets the status and goes on, so that the lines of later inputs are printed too.
        if (v.over) status = kOverBudget;
    }
    return status;
}

void addBaselineOption(CLI::App& app, std::string& value, bool recordings) {
    addPathOption(app, "--baseline", value,
                  std::string("an earlier run's json report (") + (recordings ? "pixpower timeline" : "pixpower") +
                      " --format json): each input against its entry of the same file name, and --max-increase "
                      "against it rather than the first");
}

BaselineMatch matchBaseline(const std::string& path, const std::map<std::string, BaselineEntry>& baseline,
                            const std::vector<BudgetFigure>& figures, BudgetOn on) {
    BaselineMatch m;
    std::set<std::string> taken;
    for (const BudgetFigure& f : figures) {
        // A name that is not UTF-8 was written to the baseline's json with its bad bytes
        // replaced: the input's name is looked for as it was written too.
        auto entry = baseline.find(baseName(f.file));
        if (entry == baseline.end()) {
            entry = baseline.find(nlohmann::json::parse(jsonText(nlohmann::json(baseName(f.file)), -1)).get<std::string>());
        }
        // An entry without a panel figure counts as no match when the budgets are on the panel's,
        // and is then listed as unmatched as well.
        const bool usable = entry != baseline.end() && (on != BudgetOn::Panel || entry->second.panel.has_value());
        if (!usable) {
            // An empty reference is still pushed, to keep the references in step with the figures.
            m.references.push_back(std::nullopt);
            continue;
        }
        // The entry stays available: inputs of one name from two folders are both compared with
        // it.
        taken.insert(entry->first);
        const BaselineEntry& e = entry->second;
        // Reading *e.panel is sound because `usable` required it for BudgetOn::Panel.
        const double rate = on == BudgetOn::Panel ? *e.panel : on == BudgetOn::Sampled ? e.sampled : e.fullScan;
        m.references.push_back(BudgetReference{printable(path) + "'s " + printable(e.file), e.file, rate, e.seconds});
    }
    // Goes by the map's order, so the leftovers come out sorted by bare name, each given as the
    // baseline names it.
    for (const auto& entry : baseline) {
        if (!taken.count(entry.first)) m.unmatched.push_back(entry.second.file);
    }
    return m;
}

BudgetReport budgetReport(const std::vector<BudgetFigure>& figures, const std::vector<BudgetVerdict>& verdicts,
                          const std::vector<std::optional<BudgetReference>>& references, BudgetOn on, bool shown,
                          const std::string& baselinePath, const std::vector<std::string>& unmatched) {
    BudgetReport r;
    // With nothing to show, the report stays as constructed, without a column for any input.
    if (!shown) return r;
    r.baselineFile = baselinePath;
    r.onlyInBaseline = unmatched;
    for (size_t i = 0; i < figures.size(); ++i) {
        BudgetColumns c;
        c.figure = budgetFigureName(on);
        // Needs a verdict for each figure, and with a baseline path a reference for each as well;
        // neither length is checked here.
        c.over = verdicts[i].over;
        c.withBaseline = !baselinePath.empty();
        // The rate and not the total: a recording over its energy maximum still shows its mean
        // power here.
        c.value = figures[i].rate;
        // An input the baseline lacks keeps withBaseline set but gets no baseline file or value.
        if (c.withBaseline && references[i]) {
            c.baselineFile = references[i]->file;
            c.baselineValue = references[i]->rate;
        }
        r.inputs.push_back(c);
    }
    return r;
}

}  // namespace pixpower
