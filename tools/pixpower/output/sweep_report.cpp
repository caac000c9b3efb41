/*
 * Presents a sweep over sample counts, with the errors of the sampled estimate at each count, as a
 * table, as records or as a chart. Everything here pairs summaries[i] with trials.counts[i], so
 * the two lists must be in the same order and there must be a count for every summary. Each
 * summary holds two sets of errors, one of the whole figure and one of the part above self.
 */
#include "tools/pixpower/output/sweep_report.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <set>

#include "tools/pixpower/base/text_format.h"

namespace pixpower {
namespace {

void writeTable(std::ostream& out, const SamplingTrials& trials,
                const std::vector<CountSummary>& summaries) {
    out << "error of the sampled estimate against the full-image model over "
        << trials.files.size() << " image" << (trials.files.size() == 1 ? "" : "s") << "\n";
    char line[512];
    // The heading "above self:" stands over the median of the second set of errors and introduces
    // the p95 and max after it.
    snprintf(line, sizeof(line), "%8s %8s %8s %8s %12s %8s %8s  %s\n", "samples", "median", "p95",
             "max", "above self:", "p95", "max", "worst image");
    out << line;
    for (size_t i = 0; i < summaries.size(); ++i) {
        const CountSummary& s = summaries[i];
        snprintf(line, sizeof(line), "%8d %8s %8s %8s %12s %8s %8s  ", trials.counts[i].samples,
                 percent(s.whole.median).c_str(), percent(s.whole.p95).c_str(),
                 percent(s.whole.max).c_str(), percent(s.aboveSelf.median).c_str(),
                 percent(s.aboveSelf.p95).c_str(), percent(s.aboveSelf.max).c_str());
        // The file name is streamed apart from the buffer, so a long path is not cut.
        out << line << printable(s.worstFile) << " (" << signedPercent(s.worstPercent) << ")\n";
    }
}

// One count's fields, for every exact format.
Record countRecord(int32_t samples, size_t images, const CountSummary& s) {
    return {{"samples", samples},
            {"images", images},
            {"median_error_percent", s.whole.median},
            {"p95_error_percent", s.whole.p95},
            {"max_error_percent", s.whole.max},
            {"median_error_above_self_percent", s.aboveSelf.median},
            {"p95_error_above_self_percent", s.aboveSelf.p95},
            {"max_error_above_self_percent", s.aboveSelf.max},
            {"worst_image", s.worstFile},
            {"worst_error_percent", s.worstPercent}};
}

Records sweepRecords(const SamplingTrials& trials, const std::vector<CountSummary>& summaries) {
    Records r;
    for (size_t i = 0; i < summaries.size(); ++i) {
        r.records.push_back(countRecord(trials.counts[i].samples, trials.files.size(), summaries[i]));
    }
    // Made by the same function as the real records, so a header written from it has the same
    // names in the same order.
    r.prototype = countRecord(0, 0, CountSummary{});
    return r;
}

}  // namespace

void writeSweepReport(std::ostream& out, Format format, const SamplingTrials& trials,
                      const std::vector<CountSummary>& summaries) {
    writeInFormat(out, format,
                  {[&](std::ostream& o) { writeTable(o, trials, summaries); },
                   [&] { return sweepRecords(trials, summaries); }, nullptr});
}

// Needs at least one count in trials, since the first and the last are read for the device's mark.
// Draws one point per count in each of five series.
PlotSpec sweepPlot(const SamplingTrials& trials, const std::vector<CountSummary>& summaries) {
    PlotSpec chart;
    // The set drops repeated sizes: ten screens all of 1080x2400 are titled "1080x2400", while
    // screens of two different sizes give "2 sizes".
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
        // The ticks are the counts that were tried, so each point stands over a labelled value.
        chart.xTicks.push_back(n);
        median.x.push_back(n), median.y.push_back(summaries[i].whole.median);
        p95.x.push_back(n), p95.y.push_back(summaries[i].whole.p95);
        max.x.push_back(n), max.y.push_back(summaries[i].whole.max);
        aboveP95.x.push_back(n), aboveP95.y.push_back(summaries[i].aboveSelf.p95);
        aboveMax.x.push_back(n), aboveMax.y.push_back(summaries[i].aboveSelf.max);
    }
    // Every series in a style of its own (with few images the maximum and the 95th
    // percentile coincide), and the device's own count marked.
    int style = 1;
    // The styles, 1 to 5, are set through pointers to the local series and have to be set before
    // the next line, which copies the series into the chart.
    for (PlotSeries* s : {&median, &p95, &max, &aboveP95, &aboveMax}) s->style = style++;
    chart.series = {median, p95, max, aboveP95, aboveMax};
    const double lo = trials.counts.front().samples, hi = trials.counts.back().samples;
    const double device = 800;
    // The mark is drawn only when 800 lies within the counts tried, so that it does not stretch
    // the axis: counts from 100 to 6400 get it, counts from 1000 to 5000 do not. The min and max
    // let the counts run in either direction.
    if (device >= std::min(lo, hi) && device <= std::max(lo, hi)) {
        double top = 0;
        for (const CountSummary& s : summaries) top = std::max({top, s.whole.max, s.aboveSelf.max});
        // Two points with the same x make a vertical line, from zero up to the largest maximum of
        // either set of errors.
        PlotSeries mark{"the device's default count, 800", {device, device}, {0, top}};
        // Outside the 1 to 5 given to the series above, so the mark does not share a style with
        // them.
        mark.style = 7;
        chart.series.push_back(mark);
    }
    return chart;
}

}  // namespace pixpower
