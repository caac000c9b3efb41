// pixpower sweep IMAGE...: how far the sampled estimate is from the full-image model at
// each of several sample counts, over a set of screens.
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <memory>
#include <set>

#include "tools/pixpower/base/text_format.h"
#include "tools/pixpower/cli/commands.h"
#include "tools/pixpower/cli/options.h"
#include "tools/pixpower/output/whole_file.h"
#include "tools/pixpower/output/plot.h"
#include "tools/pixpower/output/report.h"
#include "tools/pixpower/sampling/sampling_trials.h"

namespace pixpower {
namespace {

struct SweepOptions {
    Calibration calibration;
    int level = 255;
    std::vector<int32_t> samples = {100, 200, 400, 800, 1600, 3200};
    Format format = Format::Table;
    std::string plot;
    std::vector<std::string> images;
};

void writeTable(std::ostream& out, const SamplingTrials& trials,
                const std::vector<CountSummary>& summaries) {
    out << "error of the sampled estimate against the full-image model over "
        << trials.files.size() << " image" << (trials.files.size() == 1 ? "" : "s") << "\n";
    char line[512];
    snprintf(line, sizeof(line), "%8s %8s %8s %8s %12s %8s %8s  %s\n", "samples", "median", "p95",
             "max", "above self:", "p95", "max", "worst image");
    out << line;
    for (size_t i = 0; i < summaries.size(); ++i) {
        const CountSummary& s = summaries[i];
        snprintf(line, sizeof(line), "%8d %8s %8s %8s %12s %8s %8s  ", trials.counts[i].samples,
                 percent(s.whole.median).c_str(), percent(s.whole.p95).c_str(),
                 percent(s.whole.max).c_str(), percent(s.aboveSelf.median).c_str(),
                 percent(s.aboveSelf.p95).c_str(), percent(s.aboveSelf.max).c_str());
        out << line << s.worstFile << " (" << signedPercent(s.worstPercent) << ")\n";
    }
}

void writeCsv(std::ostream& out, const SamplingTrials& trials,
              const std::vector<CountSummary>& summaries) {
    out << "samples,images,median_error_percent,p95_error_percent,max_error_percent,"
           "median_error_above_self_percent,p95_error_above_self_percent,"
           "max_error_above_self_percent,worst_image,worst_error_percent\n";
    for (size_t i = 0; i < summaries.size(); ++i) {
        const CountSummary& s = summaries[i];
        out << trials.counts[i].samples << ',' << trials.files.size() << ','
            << exactDouble(s.whole.median) << ',' << exactDouble(s.whole.p95) << ','
            << exactDouble(s.whole.max) << ',' << exactDouble(s.aboveSelf.median) << ','
            << exactDouble(s.aboveSelf.p95) << ',' << exactDouble(s.aboveSelf.max) << ','
            << csvField(s.worstFile) << ',' << exactDouble(s.worstPercent) << "\n";
    }
}

void writeJson(std::ostream& out, const SamplingTrials& trials,
               const std::vector<CountSummary>& summaries) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (size_t i = 0; i < summaries.size(); ++i) {
        const CountSummary& s = summaries[i];
        list.push_back({{"samples", trials.counts[i].samples},
                        {"images", trials.files.size()},
                        {"median_error_percent", s.whole.median},
                        {"p95_error_percent", s.whole.p95},
                        {"max_error_percent", s.whole.max},
                        {"median_error_above_self_percent", s.aboveSelf.median},
                        {"p95_error_above_self_percent", s.aboveSelf.p95},
                        {"max_error_above_self_percent", s.aboveSelf.max},
                        {"worst_image", s.worstFile},
                        {"worst_error_percent", s.worstPercent}});
    }
    out << list.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
}

// The columns the table prints, against the count, each count named on the axis.
PlotSpec errorPlot(const SamplingTrials& trials, const std::vector<CountSummary>& summaries) {
    PlotSpec chart;
    std::set<std::pair<uint32_t, uint32_t>> sizes(trials.sizes.begin(), trials.sizes.end());
    const std::string size = sizes.size() == 1 ? std::to_string(sizes.begin()->first) + "x" +
                                                     std::to_string(sizes.begin()->second)
                                               : std::to_string(sizes.size()) + " sizes";
    chart.title = "Sampled estimate against the full-image model, " + std::to_string(trials.files.size()) +
                  " screen" + (trials.files.size() == 1 ? "" : "s") + " of " + size;
    chart.xLabel = "samples per estimate (log scale)";
    chart.yLabel = "error (%)";
    chart.logX = true;
    chart.markers = true;
    PlotSeries median{"median", {}, {}}, p95{"95th percentile", {}, {}}, max{"maximum", {}, {}},
        aboveP95{"above self: 95th percentile", {}, {}}, aboveMax{"above self: maximum", {}, {}};
    for (size_t i = 0; i < summaries.size(); ++i) {
        const double n = trials.counts[i].samples;
        chart.xTicks.push_back(n);
        median.x.push_back(n), median.y.push_back(summaries[i].whole.median);
        p95.x.push_back(n), p95.y.push_back(summaries[i].whole.p95);
        max.x.push_back(n), max.y.push_back(summaries[i].whole.max);
        aboveP95.x.push_back(n), aboveP95.y.push_back(summaries[i].aboveSelf.p95);
        aboveMax.x.push_back(n), aboveMax.y.push_back(summaries[i].aboveSelf.max);
    }
    chart.series = {median, p95, max, aboveP95, aboveMax};
    return chart;
}

int runSweep(const SweepOptions& o, const Console& console) {
    if (o.images.empty()) throw UsageError("no image given");
    refuseOutputsOverInputs({{"--plot", o.plot}}, withCalibrationFile(o.images, o.calibration));
    refuseTrialsTooLarge(o.images.size(), o.samples.size(), "--samples list");
    const Calibration calibration = resolveCalibration(o.calibration);
    const zelolun::PixPowerParams params = paramsInForce(calibration, console);
    const SamplingTrials trials = runSamplingTrials(o.images, o.samples, params,
                                                    static_cast<uint8_t>(o.level), std::nullopt);
    for (const Failure& failure : trials.failures) sayFailure(console, failure);
    int status = trials.failures.empty() ? 0 : 1;
    if (trials.files.empty()) return status;
    std::vector<CountSummary> summaries;
    for (const CountTrial& t : trials.counts) summaries.push_back(summarizeTrial(trials, t));
    switch (o.format) {
        case Format::Table: writeTable(console.out, trials, summaries); break;
        case Format::Csv: writeCsv(console.out, trials, summaries); break;
        case Format::Json: writeJson(console.out, trials, summaries); break;
    }
    if (!o.plot.empty()) {
        if (writeOrSay(console, [&] { writePlot(o.plot, errorPlot(trials, summaries)); }) != 0) status = 1;
    }
    return status;
}

}  // namespace

CommandRunner addSweepCommand(CLI::App& app) {
    auto o = std::make_shared<SweepOptions>();
    // One argument, split at commas: the images after it stay images.
    app.add_option_function<std::string>(
           "--samples",
           [o](const std::string& text) {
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
    addFormatOption(app, o->format, {Format::Table, Format::Csv, Format::Json});
    addPathOption(app, "--plot", o->plot, "draw the error against the count into this PNG");
    addCalibrationOptions(app, o->calibration, false);
    addLevelOption(app, o->level);
    app.add_option("IMAGE", o->images, "PNG or screencap dump");
    return [o](const Console& console) { return runSweep(*o, console); };
}

}  // namespace pixpower
