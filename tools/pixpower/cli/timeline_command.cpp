// pixpower timeline RECORDING...: display power and energy over screen recordings.
#include <cmath>
#include <cstdio>
#include <memory>

#include "tools/pixpower/base/text_format.h"
#include "tools/pixpower/cli/budget.h"
#include "tools/pixpower/cli/commands.h"
#include "tools/pixpower/cli/options.h"
#include "tools/pixpower/panel/panel_file.h"
#include "tools/pixpower/records/whole_file.h"
#include "tools/pixpower/plot/plot.h"
#include "tools/pixpower/output/timeline_plot.h"
#include "tools/pixpower/output/timeline_report.h"
#include "tools/pixpower/output/timeline_trace.h"

namespace pixpower {
namespace {

// An empty string or an unset optional means that the option was not given, which the code below
// tests instead of keeping separate flags. A limit or a voltage of 0 is therefore still a given
// value.
struct TimelineOptions {
    Calibration calibration;
    int level = 255;
    std::string levelsFile;
    int levelScale = 255;
    int every = 1;
    std::string colourMatrix;
    std::string colourRange;
    std::optional<double> batteryVolts;
    Format format = Format::Table;
    std::string plot;
    std::string trace;
    double traceOffset = 0;
    std::string panel;
    std::optional<double> maxEnergy, maxIncrease;
    std::string budgetOn, baseline;
    std::vector<std::string> recordings;
};

// Sets only what was asked for. With "--colour-range full" alone, fullRange becomes true and the
// matrix stays unset, so frameColour goes on using the stream's matrix or its assumption.
ColourOverride colourOverride(const TimelineOptions& o) {
    ColourOverride override;
    if (!o.colourMatrix.empty()) {
        // An unknown name comes back as nothing, which later code would read as "no override", so
        // it has to be refused here.
        override.matrix = matrixNamed(o.colourMatrix);
        if (!override.matrix) throw UsageError("--colour-matrix takes bt601, bt709 or bt2020, not '" + o.colourMatrix + "'");
    }
    if (!o.colourRange.empty()) {
        if (o.colourRange != "limited" && o.colourRange != "full") throw UsageError("--colour-range takes limited or full, not '" + o.colourRange + "'");
        override.fullRange = o.colourRange == "full";
    }
    return override;
}

// What every recording's timeline is made with, from the options.
TimelineSettings settingsOf(const TimelineOptions& o, const Calibration& calibration, const Console& console) {
    // Levels are divided by this scale, so zero cannot be let through. With a scale of 1023, a
    // level of 512 becomes 512 × 255 / 1023 = 127.6, rounded to 128.
    if (o.levelScale < 1) throw UsageError("--level-scale takes a positive maximum");
    // Written as a negated "greater than" so that a NaN is refused as well: it compares false with
    // everything, and a test for "<= 0" would let it pass.
    if (o.batteryVolts && !(*o.batteryVolts > 0)) throw UsageError("--battery-voltage takes a positive number of volts");
    const ColourOverride colour = colourOverride(o);
    // Gathers the files this run reads, including the images a screenshot series names. An option
    // that adds another input file must add it here too, or --plot and --trace could be pointed at
    // it unnoticed.
    std::vector<std::string> inputs = withCalibrationFile(withSeriesImages(o.recordings), o.calibration);
    if (!o.levelsFile.empty()) inputs.push_back(o.levelsFile);
    if (!o.panel.empty()) inputs.push_back(o.panel);
    if (!o.baseline.empty()) inputs.push_back(o.baseline);
    refuseOutputsOverInputs({{"--plot", o.plot}, {"--trace", o.trace}}, inputs);
    TimelineSettings settings;
    settings.every = o.every;
    settings.colour = colour;
    // One fixed level is the starting point, and a levels file replaces it whole. The command line
    // does not accept --level together with --levels, so the two never compete.
    settings.levels = constantLevel(o.level);
    if (!o.levelsFile.empty()) {
        settings.levels = readLevelSchedule(o.levelsFile, o.levelScale);  // without it nothing can be done
    }
    // A set, so that a schedule that goes 255, 120, 255 hands over each level once: 120 and 255.
    std::set<int> used;
    for (const LevelStep& step : settings.levels.steps) used.insert(step.level);
    sayFittedElsewhere(console, calibration, used);
    settings.params = levelParamsInForce(calibration, console);
    if (!o.panel.empty()) {
        SavedPanel saved = readPanelFile(o.panel);
        // Must come before the next line, which moves the model out of `saved`.
        sayPanelCannotFollow(console, o.panel, saved);
        // Shared and const because the settings are copied for each recording; the copies then
        // point to one model instead of each holding its own.
        settings.panel = std::make_shared<const PanelModel>(std::move(saved.model));
    }
    return settings;
}

// One recording's timeline, with progress on a terminal and its warnings said; nothing
// when it could not be made (said too). *status becomes 1 when it failed or is incomplete.
std::optional<Timeline> timelineOf(const std::string& file, TimelineSettings settings, const TimelineOptions& o,
                                   const Console& console, int* status) {
    // `settings` is this call's own copy, so the callback set here ends with it. That matters
    // because it holds `file` and `console` by reference.
    if (console.errIsTerminal) {
        settings.progress = [&console, &file](double done, double total) {
            console.err << "\r" << file << ": " << rounded(done, 1) << " s";
            // The declared length, while the frames have not gone past it.
            if (total >= done) console.err << " of " << rounded(total, 1) << " s";
            // The carriage return goes back over the previous text without removing it; erasing to
            // the end of the line clears what a longer text left behind, such as the " of N s"
            // part once it is dropped. The flush is needed because no newline is written.
            console.err << "\033[K" << std::flush;
        };
    }
    Timeline t;
    try {
        t = computeTimeline(file, settings);
    } catch (const Failure& failure) {
        // Wipes the progress text first, so that the failure message starts on an empty line. The
        // successful path below does the same before its warnings.
        if (console.errIsTerminal) console.err << "\r\033[K" << std::flush;
        sayFailure(console, failure);
        *status = 1;
        return std::nullopt;
    }
    if (console.errIsTerminal) console.err << "\r\033[K" << std::flush;
    // Set only where an override replaced something the stream declared, so a stream that declares
    // no colours is converted as asked without a warning.
    if (t.colour.overridden) {
        sayWarning(console, file + " declares its colours; " + matrixName(t.colour.matrix) + ", " +
                                (t.colour.fullRange ? "full" : "limited") + " range is used instead, as asked");
    }
    // A change after the end is a sign of times in the wrong unit (milliseconds, say).
    for (const LevelStep& step : settings.levels.steps) {
        // With an origin of 2 s and a duration of 10 s, a change at 12 s passes and one at 12.5 s
        // is reported. The first step is exempt, and it is recognised by its address, so the loop
        // variable has to stay a reference. One warning per recording is enough, hence the break.
        if (step.line > 0 && &step != &settings.levels.steps[0] && step.seconds > t.origin + t.duration) {
            sayWarning(console, o.levelsFile + ": line " + std::to_string(step.line) + ": " +
                                    parameterText(step.seconds) + " s is past the end of " + file + " (" +
                                    rounded(t.origin + t.duration, 2) + " s); are the times in seconds?");
            break;
        }
    }
    // An incomplete timeline is still returned and takes part in the report, the plots and the
    // budgets; only the exit status shows that something went wrong.
    if (!t.complete) {
         sayFailure(console, Failure(file, "stopped at " + rounded(t.origin + t.duration, 2) + " s (" + t.stopReason +
                                              "); reported up to there, marked incomplete"));
        *status = 1;
    }
    return t;
}

// Option errors and shared inputs are dealt with first, because decoding the recordings is the
// slow part. The timelines are then reduced to budget figures, judged, and reported before the
// plot and the trace are tried, so that a failure in either leaves the report in place. Warnings
// about budgets come last and decide the exit status only when nothing else failed.
int runTimeline(const TimelineOptions& o, const Console& console) {
    if (o.recordings.empty()) throw UsageError("no recording given");
    if (o.every < 1) throw UsageError("--every takes a positive count");
    const BudgetOn budgetFigure = budgetOn(o.budgetOn, !o.panel.empty());
    const Calibration calibration = resolveCalibration(o.calibration);
    const TimelineSettings settings = settingsOf(o, calibration, console);
    const std::map<std::string, BaselineEntry> baseline =
        o.baseline.empty() ? std::map<std::string, BaselineEntry>() : readBaseline(o.baseline, true);
    int status = 0;
    std::vector<Timeline> timelines;
    for (const std::string& file : o.recordings) {
        // A recording that fails is left out, so the list can be shorter than o.recordings. The
        // first entry is then the first recording that could be made, not necessarily the first
        // one named.
        if (std::optional<Timeline> t = timelineOf(file, settings, o, console, &status)) timelines.push_back(std::move(*t));
    }
    TimelineContext context;
    context.params = settings.params;
    context.schedule = settings.levels;
    context.levelsFile = o.levelsFile;
    context.levelScale = o.levelScale;
    context.every = o.every;
    context.batteryVolts = o.batteryVolts;
    context.source = calibrationSource(calibration);
    context.panelFile = o.panel;
    std::vector<BudgetFigure> figures;
    for (const Timeline& t : timelines) {
        // The full-scan figures are the default; the two lines below swap in the panel's or the
        // sampled ones. Total and rate must change together, since the energy limit is judged on
        // one and the increase on the other, and the comma keeps both assignments under the one
        // condition.
        BudgetFigure f{t.file, t.energyFullScan, t.meanFullScan, t.duration};
        if (budgetFigure == BudgetOn::Panel) f.total = t.energyPanel, f.rate = t.meanPanel;
        if (budgetFigure == BudgetOn::Sampled) f.total = t.energySampled, f.rate = t.meanSampled;
        figures.push_back(f);
    }
    // The increase is of the mean power, so that the same flow recorded for longer compares
    // alike; against the baseline's entries where one is given, else against the first.
    BaselineMatch match;
    // Without a baseline, match.unmatched stays empty and the warning loop near the end has
    // nothing to say.
    if (!o.baseline.empty()) match = matchBaseline(o.baseline, baseline, figures, budgetFigure);
    else match.references = againstFirst(figures);
    const std::string name = budgetFigureName(budgetFigure);
    const std::vector<BudgetVerdict> verdicts = judgeBudgets(
        figures, match.references, o.maxEnergy, o.maxIncrease, BudgetTerms{name + " energy", name + " mean power", "--max-energy"});
    // The limits are tested for being given, not for their value, so a limit of 0 counts. A
    // baseline alone also counts, even with no limit to exceed.
    context.budget = budgetReport(figures, verdicts, match.references, budgetFigure,
                                  o.maxEnergy || o.maxIncrease || !o.baseline.empty(), o.baseline, match.unmatched);
    // Written even when every recording failed, unlike the plot and the trace, which need at least
    // one timeline.
    writeTimelineReport(console.out, o.format, context, timelines);
    if (!o.plot.empty() && !timelines.empty()) {
        // A failure here sets the status but does not return, so the trace is still attempted.
        if (writeOrSay(console, [&] { writePlot(o.plot, timelinePlot(timelines, context)); }) != 0) status = 1;
    }
    if (!o.trace.empty() && !timelines.empty()) {
        if (writeOrSay(console, [&] { writeTimelineTrace(o.trace, timelines, o.traceOffset, !o.panel.empty()); }) != 0) status = 1;
    }
    for (const std::string& file : match.unmatched) {
        sayWarning(console, printable(o.baseline) + " holds " + printable(file) + ", which is not among the recordings");
    }
    // Called whatever the status is, so that exceeded budgets are named even after another
    // failure.
    const int budget = sayOverBudget(console, verdicts);
    // A failure outranks a budget: if one recording cannot be read and another exceeds its limit,
    // the exit status is 1, not 3.
    return status != 0 ? status : budget;
}

}  // namespace

// The fields of *o are bound to the options now and filled in during parsing, after this function
// has returned; the runner's copy of the shared pointer keeps them alive until then and through
// the run.
CommandRunner addTimelineCommand(CLI::App& app) {
    auto o = std::make_shared<TimelineOptions>();
    addCalibrationOptions(app, o->calibration);
    // Kept so that --levels can name it as excluded: a fixed level and a schedule together are an
    // error in parsing.
    CLI::Option* level = addLevelOption(app, o->level);
    addPathOption(app, "--levels", o->levelsFile, "backlight levels over time: a csv of seconds,level rows")
        ->excludes(level);
    addCountOption(app, "--every", o->every, "estimate every K-th frame only (default 1)");
    addCountOption(app, "--level-scale", o->levelScale,
                   "the levels file's scale, 0 to MAX (1023 for 10-bit brightness); round(level × 255 / MAX)");
    app.add_option("--colour-matrix", o->colourMatrix, "bt601, bt709 or bt2020 for streams that do not say (and, warned, for those that do)")->type_name("bt601|bt709|bt2020");
    app.add_option("--colour-range", o->colourRange, "limited or full, likewise")->type_name("limited|full");
    addFiniteOption(app, "--battery-voltage", o->batteryVolts, "also the charge drawn at this battery voltage, in mAh (calibration in mW)");
    addFormatOption(app, o->format, {Format::Table, Format::Csv, Format::Json, Format::Markdown});
    addPathOption(app, "--plot", o->plot, "draw power over time into this PNG");
    addPathOption(app, "--trace", o->trace, "write the power as counter tracks in the Trace Event Format (JSON)");
    // Within a bound, so that every timestamp in microseconds stays a finite number.
    addFiniteOption(app, "--trace-offset", o->traceOffset, "seconds added to the trace's timestamps (default 0)")
        ->check(CLI::Validator(
            [](std::string& text) -> std::string {
                double seconds = 0;
                // CLI11 takes an empty string from a validator as acceptance and any other text as
                // the error message. At the bound, 10^12 s is 10^18 µs, well within a double's
                // range; the absolute value applies the same bound to negative offsets.
                return parseDecimal(text, &seconds) && std::fabs(seconds) <= 1e12
                           ? ""
                           : "takes seconds from -10^12 to 10^12, not '" + excerpt(text) + "'";
            },
            "SECONDS"));
    addPathOption(app, "--panel", o->panel,
                  "a panel model (calibrate panel --write): each frame's power as the panel draws it, beside the "
                  "device's, in every format, the plot and the trace; the budgets then apply to it");
    addBudgetOption(app, "--max-energy", o->maxEnergy, "an energy",
                    "exit 3 when a recording's energy exceeds this, in the calibration's unit × s (after the report)");
    addBudgetOption(app, "--max-increase", o->maxIncrease, "",
                    "exit 3 when a recording's mean power exceeds the first's by more than this percent (recordings "
                    "of other lengths compare alike)");
    addBudgetFigureOption(app, o->budgetOn);
    addBaselineOption(app, o->baseline, true);
    app.add_option("RECORDING", o->recordings,
                   "a screen recording (MP4, MKV, WebM, ...) or a screenshot series (a csv of seconds,image rows)");
    return [o](const Console& console) { return runTimeline(*o, console); };
}

}  // namespace pixpower
