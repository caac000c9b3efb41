// pixpower sweep IMAGE...: how far the sampled estimate is from the full-image model at
// each of several sample counts, over a set of screens.
#include <memory>

#include "tools/pixpower/base/text_format.h"
#include "tools/pixpower/cli/commands.h"
#include "tools/pixpower/cli/options.h"
#include "tools/pixpower/records/whole_file.h"
#include "tools/pixpower/plot/plot.h"
#include "tools/pixpower/output/sweep_report.h"
#include "tools/pixpower/sampling/sampling_trials.h"

namespace pixpower {
namespace {

// The default values here are what a run uses for each option left out of the command line; an
// empty plot path means that no plot was asked for.
struct SweepOptions {
    Calibration calibration;
    int level = 255;
    std::vector<int32_t> samples = {100, 200, 400, 800, 1600, 3200};
    Format format = Format::Table;
    std::string plot;
    std::vector<std::string> images;
};

int runSweep(const SweepOptions& o, const Console& console) {
    if (o.images.empty()) throw UsageError("no image given");
    // Checked before any image is read and long before the plot is written, so that a --plot path
    // naming an input is turned down while that input is still intact.
    refuseOutputsOverInputs({{"--plot", o.plot}}, withCalibrationFile(o.images, o.calibration));
    refuseTrialsTooLarge(o.images.size(), o.samples.size(), "--samples list");
    const Calibration resolved = resolveCalibration(o.calibration);
    sayFittedElsewhere(console, resolved, {o.level});
    const Calibration calibration = calibrationAtLevel(resolved, o.level);
    const zelolun::PixPowerParams params = paramsInForce(calibration, console);
    const SamplingTrials trials = runSamplingTrials(o.images, o.samples, params,
                                                    static_cast<uint8_t>(o.level), std::nullopt);
    for (const Failure& failure : trials.failures) sayFailure(console, failure);
    // A failed image does not stop the sweep: with three images of which one fails, the report
    // covers the other two and the exit status is still 1. With no image left there is nothing to
    // average, so it returns before any report or plot.
    int status = trials.failures.empty() ? 0 : 1;
    if (trials.files.empty()) return status;
    std::vector<CountSummary> summaries;
    // One summary for each count, in the order of trials.counts; the report and the plot are
    // handed both lists, so keep them in step.
    for (const CountTrial& t : trials.counts) summaries.push_back(summarizeTrial(trials, t));
    // Said for the table only, so that CSV, JSON and Markdown output holds nothing but the report
    // itself.
    if (o.format == Format::Table && calibration.taken) console.out << "calibration: " << printable(calibration.name()) << "\n";
    writeSweepReport(console.out, o.format, trials, summaries);
    if (!o.plot.empty()) {
        // The report is already out by now, so a plot that cannot be written costs only the exit
        // status.
        if (writeOrSay(console, [&] { writePlot(o.plot, sweepPlot(trials, summaries)); }) != 0) status = 1;
    }
    return status;
}

}  // namespace

// CLI11 keeps references to the fields of *o and fills them in after this function has returned.
// The shared pointer held by the returned runner keeps them alive until the command has run.
CommandRunner addSweepCommand(CLI::App& app) {
    auto o = std::make_shared<SweepOptions>();
    // One argument, split at commas: the images after it stay images.
    app.add_option_function<std::string>(
           "--samples",
           [o](const std::string& text) {
               // The list replaces the defaults whole: "100,800" leaves two counts, not eight. A
               // bad list throws before the assignment, so o->samples is never half changed.
               const std::optional<std::vector<int32_t>> counts = parseCountList(text);
               if (!counts) {
                   throw CLI::ValidationError("--samples", "takes positive whole counts separated by commas, such as "
                                                          "100,800,3200, not '" + excerpt(text) + "'");
               }
               o->samples = *counts;
           },
           "the counts to try, comma-separated (default 100,200,400,800,1600,3200)")
        ->type_name("LIST")
        ->allow_extra_args(false);
    addFormatOption(app, o->format, {Format::Table, Format::Csv, Format::Json, Format::Markdown});
    addPathOption(app, "--plot", o->plot, "draw the error against the count into this PNG");
    addCalibrationOptions(app, o->calibration, false);
    addLevelOption(app, o->level);
    app.add_option("IMAGE", o->images, "PNG or screencap dump");
    return [o](const Console& console) { return runSweep(*o, console); };
}

}  // namespace pixpower
