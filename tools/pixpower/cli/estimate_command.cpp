// pixpower IMAGE...: each screenshot estimated as the device would, beside the full-image
// model, with where the samples fell.
#include <memory>
#include <optional>

#include "tools/pixpower/base/text_format.h"
#include "tools/pixpower/cli/budget.h"
#include "tools/pixpower/cli/commands.h"
#include "tools/pixpower/cli/options.h"
#include "tools/pixpower/records/whole_file.h"
#include "tools/pixpower/panel/panel_file.h"
#include "tools/pixpower/estimate/frame_estimate.h"
#include "tools/pixpower/panel/panel_frame.h"
#include "tools/pixpower/input/frame_source.h"
#include "tools/pixpower/estimate/power_shares.h"
#include "tools/pixpower/estimate/region_figures.h"
#include "tools/pixpower/input/regions_file.h"
#include "tools/pixpower/plot/plot.h"
#include "tools/pixpower/plot/png_writer.h"
#include "tools/pixpower/output/power_map.h"
#include "tools/pixpower/output/report.h"
#include "tools/pixpower/plot/sample_marks.h"
#include "tools/pixpower/sampling/moved_patterns.h"
#include "tools/pixpower/sampling/pattern_coverage.h"

namespace pixpower {
namespace {

// What the parser fills in, through references bound in addEstimateCommand. An empty string or an
// empty optional means the option was not given, and the code below tests for just that.
struct EstimateOptions {
    Calibration calibration;
    int level = 255;
    Format format = Format::Table;
    std::string showSamples;
    bool verbose = false;
    std::optional<double> at;
    bool compare = false;
    std::string regions, powerMap, panel;
    std::optional<double> powerMapTop;
    std::optional<double> maxPower, maxIncrease;
    std::string budgetOn, baseline;
    std::vector<std::string> images;
};

// The frame an input shows: a still's one frame, or with --at the frame a recording or a
// screenshot series shows at that time, and (then) where that frame starts. Throws Failure
// naming the file.
SourceFrame frameToEstimate(const std::string& file, const std::optional<double>& at, std::string* frameText) {
    try {
        // A still leaves frameText untouched, so the caller's text stays empty and the report
        // names no start time.
        if (!at) return readStill(file);
        const std::unique_ptr<FrameSource> source = openMoving(file);
        SourceFrame frame = frameAt(*source, *at);
        // Ticks count in the source's time base from its origin: with a base of 1/1000 and an
        // origin of 0, 2500 ticks are 2.5 s. This is where the frame starts, which can be earlier
        // than the time asked for.
        const double starts = source->origin() + double(frame.ticks) * av_q2d(source->timeBase());
        *frameText = "the frame from " + parameterText(starts) + " s";
        return frame;
    } catch (const Failure& failure) {
        // Readers need not know the file's name; it is added here for failures of opening and of
        // decoding alike.
        throw failure.about(file);
    }
}

// Works in three stages: check the options and read the files shared by all images, estimate the
// images one by one, then report and judge budgets. A Failure thrown in the first stage ends the
// command, whereas one about a single image is said, remembered in status and passed over.
int runEstimate(const EstimateOptions& o, const Console& console) {
    // Usage errors first, before anything is read or said.
    if (o.images.empty()) throw UsageError("no image given");
    // Zero is allowed and means the very start.
    if (o.at && *o.at < 0) throw UsageError("--at takes seconds from the start, not " + exactDouble(*o.at));
    // The marked picture goes to a single path, so a second image would overwrite the first; the
    // power map has the same limit.
    if (!o.showSamples.empty() && o.images.size() != 1) {
        throw UsageError("--show-samples takes exactly one image");
    }
    if (!o.powerMap.empty() && o.images.size() != 1) throw UsageError("--power-map takes exactly one image");
    // Both forms are needed: the notice about the fit gets the calibration as resolved, while the
    // parameters and the report's source come from the one brought to the chosen level.
    const Calibration resolved = resolveCalibration(o.calibration);
    const Calibration calibration = calibrationAtLevel(resolved, o.level);
    // Gathers the files this run reads, to be held against the two PNG paths before anything is
    // written. A new option that names an input file belongs in this list too.
    std::vector<std::string> inputs = withCalibrationFile(o.at ? withSeriesImages(o.images) : o.images, o.calibration);
    if (!o.regions.empty()) inputs.push_back(o.regions);
    if (!o.panel.empty()) inputs.push_back(o.panel);
    if (!o.baseline.empty()) inputs.push_back(o.baseline);
    refuseOutputsOverInputs({{"--show-samples", o.showSamples}, {"--power-map", o.powerMap}}, inputs);
    const std::map<std::string, BaselineEntry> baseline =
        o.baseline.empty() ? std::map<std::string, BaselineEntry>() : readBaseline(o.baseline, false);
    const RegionsInput regionsInput = o.regions.empty() ? RegionsInput() : readRegionsFile(o.regions);
    const std::vector<ScreenRegion>& regions = regionsInput.regions;
    // Stays empty without --panel, and each later use of the model tests for that first.
    const std::optional<SavedPanel> panel = o.panel.empty() ? std::nullopt : std::optional<SavedPanel>(readPanelFile(o.panel));
    if (panel) sayPanelCannotFollow(console, o.panel, *panel);
    const BudgetOn budgetFigure = budgetOn(o.budgetOn, !o.panel.empty());
    sayFittedElsewhere(console, resolved, {o.level});
    const zelolun::PixPowerParams params = paramsInForce(calibration, console);
    if (o.verbose) setThroughLibrary(calibration);  // the device's own log lines
    const int level = o.level;

    int status = 0;
    std::vector<ImageEstimate> estimates;
    std::string samplesNote;
    for (const std::string& file : o.images) {
        // Declared inside the loop, so one image's pixels are released before the next image is
        // read.
        SourceFrame frame;
        FrameFigures figures;
        std::string frameText;
        // The frame's pixels, once, for what draws or splits them.
        std::optional<RgbaImage> rgba;
        double panelFigure = 0;
        PatternCoverage coverage;
        bool few = false;  // the samples fall in few columns
        // What can fail on a bad input is done in this block, before the entry is made. A failing
        // image thus never reaches estimates, and the report, comparisons and budgets see only
        // images that were estimated.
        try {
            frame = frameToEstimate(file, o.at, &frameText);
            // A single level is asked for, so the results hold one entry, read as [0] here and
            // below.
            figures = estimateAtLevels(*frame.frame, {level}, params);
            if (panel) panelFigure = panelPowers(panel->model, *frame.frame, {level})[0];
            coverage = describePattern(frame.frame->width, frame.frame->height, params.sampling, false);
            few = coversFewColumns(coverage, static_cast<uint32_t>(frame.frame->width));
            // The copy is made only when something needs it, and this condition has to cover each
            // later *rgba: the likely error (few), the regions, the power map and the marked
            // samples. A new user of the pixels must be added here, or it would dereference an
            // empty optional.
            if (few || !regions.empty() || !o.powerMap.empty() || !o.showSamples.empty()) rgba = rgbaOf(*frame.frame);
        } catch (const Failure& failure) {
            sayFailure(console, failure.about(file));
            status = 1;
            continue;
        }
        ImageEstimate e;
        e.file = file;
        // The size is copied out now because the frame may be released just below, after which
        // frame.frame must not be used.
        e.width = static_cast<uint32_t>(frame.frame->width);
        e.height = static_cast<uint32_t>(frame.frame->height);
        // What is drawn or split from here on is the RGBA copy: a still is held once, not twice.
        if (rgba) frame.frame.reset();
        e.sampled = figures.sampled[0];
        e.fullScan = figures.fullScan[0];
        e.differencePercent = errorPercent(e.sampled, e.fullScan);
        e.coverage = coverage;
        e.frame = frameText;
        e.panel = panelFigure;
        // Worked out only when the samples fall in few columns, since it needs the pixels and an
        // extra estimate of moved patterns.
        if (few) e.likelyError = movedPatternError(*rgba, level, params, e.fullScan);
        if (panel) e.panelBlack = panel->model.blackPower(level);
        // The panel's own shares where its model is given: what the screen really draws.
        std::optional<PowerShares> panelShares;
        // Needed only to split or draw the power; the panel's total was already taken from the
        // frame above.
        if (panel && (!regions.empty() || !o.powerMap.empty())) panelShares = panel->model.shares(*rgba, level);
        if (!regions.empty()) {
            // One pass down the screen for every region; their shares are the screen's share
            // weights on their channel sums.
            const FullScan whole = screenScan(*rgba);
            const ShareWeights weights = shareWeights(whole, level, params);
            // Null without a panel model. It points into panelShares, so that must stay intact
            // until the regions are done.
            const PowerShares* panelPart = panelShares ? &*panelShares : nullptr;
            const std::vector<RegionSums> sums = regionSums(*rgba, regions, panelPart);
            // sums, regions and e.regions run in step by index; the loop over the views' own parts
            // relies on it.
            for (size_t i = 0; i < regions.size(); ++i) {
                e.regions.push_back(regionFigures(sums[i], regions[i], e.width, e.height, whole, weights, level, params));
            }
            // A view's own part: what it shows on top of the views it holds.
            if (regionsInput.views) {
                const std::vector<RegionSums> owned = ownedSums(*rgba, regions, panelPart);
                for (size_t i = 0; i < regions.size(); ++i) {
                    // Uses the same whole-screen weights as the regions' full shares, so the two
                    // can be compared.
                    e.regions[i].ownShare = shareOf(owned[i], weights);
                    e.regions[i].ownPanelShare = owned[i].shares;
                }
            }
        }
        if (!o.powerMap.empty()) {
            // Moves the panel's shares out, which is why the map comes after the regions:
            // panelPart would otherwise point at emptied data. Nothing may read panelShares after
            // this.
            const PowerShares shares = panelShares ? std::move(*panelShares) : powerShares(*rgba, level, params);
            PowerMap map{file, *rgba, shares, e.sampled, e.fullScan, params.self, calibrationSource(calibration), std::nullopt,
                         frameText, o.powerMapTop};
            if (panel) map.panel = PanelFigure{o.panel, e.panel, e.panelBlack};
            // e.regions is empty without --regions, so there is then nothing to outline.
            map.outlined = costliestRegions(e.regions, regionsInput.views, panel.has_value(), shares.total);
            map.views = regionsInput.views;
            // A map that cannot be written costs exit status 1 but not the estimate, which still
            // goes into the report.
            if (writeOrSay(console, [&] { writePlot(o.powerMap, powerMapPlot(map)); }) != 0) status = 1;
        }
        // Copied rather than moved, because the note on the samples still reads e.
        estimates.push_back(e);

        if (!o.showSamples.empty()) {
            if (writeOrSay(console, [&] { writePng(o.showSamples, markSamples(*rgba, params)); }) != 0) {
                status = 1;
            } else if (o.format == Format::Table) {
                // Kept back until the report is out, and made for the table alone, so that csv,
                // json and markdown hold nothing but the report. With one column it reads "1 pixel
                // column", otherwise "columns".
                samplesNote = "marked in " + printable(o.showSamples) + ": the " + std::to_string(e.coverage.pattern.count) +
                              " samples, in " + std::to_string(e.coverage.columns) + " pixel column" +
                              (e.coverage.columns == 1 ? "" : "s") + " of " + std::to_string(e.width) + "\n";
            }
        }
    }
    EstimateReport report;
    report.params = params;
    report.level = o.level;
    report.estimates = estimates;
    report.source = calibrationSource(calibration);
    report.compare = o.compare;
    report.regions = !regions.empty();
    report.views = regionsInput.views;
    if (o.at) report.at = "at " + parameterText(*o.at) + " s";
    report.panelFile = o.panel;
    sayOtherSizes(console, report.source.file, report.source.size, estimates,
                  "its sample count and its fit were chosen for the other size");
    if (panel) sayOtherSizes(console, o.panel, panel->size, estimates, "the model is of that other panel");
    std::vector<BudgetFigure> figures;
    for (const ImageEstimate& e : estimates) {
        const double power = budgetFigure == BudgetOn::Panel     ? e.panel
                             : budgetFigure == BudgetOn::Sampled ? e.sampled
                                                                 : e.fullScan;
        // An image has one power to judge, so the same number fills both slots, and BudgetTerms
        // below names both alike.
        figures.push_back(BudgetFigure{e.file, power, power});
    }
    // Against the baseline's entries where one is given, else against the first input.
    BaselineMatch match;
    // A baseline replaces the first image as the reference; the two are not combined. Only a
    // baseline can leave unmatched entries.
    if (!o.baseline.empty()) match = matchBaseline(o.baseline, baseline, figures, budgetFigure);
    else match.references = againstFirst(figures);
    const std::string terms = budgetFigureName(budgetFigure) + " power";
    const std::vector<BudgetVerdict> verdicts =
        judgeBudgets(figures, match.references, o.maxPower, o.maxIncrease, BudgetTerms{terms, terms, "--max-power"});
    // The flag is true as soon as a limit or a baseline was given, even if nothing went over.
    report.budget = budgetReport(figures, verdicts, match.references, budgetFigure,
                                 o.maxPower || o.maxIncrease || !o.baseline.empty(), o.baseline, match.unmatched);
    // Written before the verdicts are announced, so an input over budget still leaves a whole
    // report.
    writeReport(console.out, o.format, report);
    console.out << samplesNote;
    // Goes to the error stream, so a csv or json report on the output stays parseable.
    for (const std::string& file : match.unmatched) {
        sayWarning(console, printable(o.baseline) + " holds " + printable(file) + ", which is not among the inputs");
    }
    // Called even when an input failed, so overruns are still told. The failure wins the exit
    // status, though: with one unreadable image and one over its budget the result is 1, not 3.
    const int budget = sayOverBudget(console, verdicts);
    return status != 0 ? status : budget;
}

}  // namespace

CommandRunner addEstimateCommand(CLI::App& app) {
    // The app's options hold references into this object and the returned runner holds the only
    // lasting pointer to it, so the runner must be kept alive until parsing is done.
    auto o = std::make_shared<EstimateOptions>();
    addCalibrationOptions(app, o->calibration);
    addLevelOption(app, o->level);
    addFormatOption(app, o->format, {Format::Table, Format::Csv, Format::Json, Format::Markdown});
    addPathOption(app, "--show-samples", o->showSamples,
                  "write the one IMAGE with every sampled pixel marked to this PNG");
    app.add_flag("--verbose", o->verbose, "also write the library's own log lines");
    addFiniteOption(app, "--at", o->at,
                    "estimate the frame shown at this time (seconds) of a recording or a screenshot series, "
                    "like a screenshot");
    addPathOption(app, "--regions", o->regions,
                  "a csv of name,x,y,width,height rows, or the views of a UI hierarchy as `adb shell uiautomator dump` "
                  "writes it: each region's share of the power, and the figure with it black");
    addPathOption(app, "--power-map", o->powerMap,
                  "draw where on the one IMAGE the power goes (each pixel's share) into this PNG");
    addBudgetOption(app, "--power-map-top", o->powerMapTop, "a power",
                    "the power map's bar from 0 to this (per 100x100 pixels), so that maps of several screens "
                    "compare alike (default: the screen's highest cell)");
    addPathOption(app, "--panel", o->panel,
                  "a panel model (calibrate panel --write): the power the panel really draws, beside the device's "
                  "figures; the budgets then apply to it");
    app.add_flag("--compare", o->compare,
                 "set each image beside the first: the sampled and the full-scan figure's difference, in the unit "
                 "and in percent (negative: less power)");
    addBudgetOption(app, "--max-power", o->maxPower, "a power",
                    "exit 3 when an image's power exceeds this, in the calibration's unit (after the report)");
    addBudgetOption(app, "--max-increase", o->maxIncrease, "",
                    "exit 3 when an image's power exceeds the first image's by more than this percent");
    // Kept as text and resolved in runEstimate, because the choice also depends on whether --panel
    // was given.
    addBudgetFigureOption(app, o->budgetOn);
    addBaselineOption(app, o->baseline, false);
    // Not marked as required; runEstimate itself throws the usage error when the list is empty.
    app.add_option("IMAGE", o->images, "PNG or screencap dump (with --at: a recording or a seconds,image csv)");
    return [o](const Console& console) { return runEstimate(*o, console); };
}

}  // namespace pixpower
