#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>

#include "tools/pixpower/base/text_format.h"
#include "tools/pixpower/output/calibration_report.h"

namespace pixpower {
namespace {

// The y axis from the bulk of the errors: the 5th to the 95th percentile, widened by half
// on each side and to at least ±2 %, so that one absurd prediction does not flatten the rest.
std::pair<double, double> bulkRange(std::vector<double> errors) {
    if (errors.empty()) return {-2, 2};
    std::sort(errors.begin(), errors.end());
    // The nearest rank, without interpolation: of 21 sorted errors, 0.05 picks index 1 and 0.95
    // index 19.
    const auto at = [&](double q) { return errors[static_cast<size_t>(q * double(errors.size() - 1) + 0.5)]; };
    const double lo = at(0.05), hi = at(0.95), pad = std::max(0.5 * (hi - lo), 0.5);
    // With percentiles of -3 and 5 the pad is 4 and the axis runs from -7 to 9. It always spans at
    // least -2 to 2, so it contains zero and its length can be divided by.
    return {std::min(lo - pad, -2.0), std::max(hi + pad, 2.0)};
}

// Where a point is on the picture, as a fraction of each axis.
struct Place {
    double x, y;
};

}  // namespace

PlotSpec calibrationPlot(const CalibrationResult& r) {
    PlotSpec chart;
    chart.title = "Relative error of the recommended calibration on " + std::to_string(r.readings.size()) +
                  " power-monitor readings, by level";
    chart.xLabel = "backlight level";
    chart.yLabel = "predicted - measured (%)";
    chart.markers = false;
    const std::vector<double> recommended = recommendedPredictions(r);
    std::vector<size_t> shown;
    std::vector<double> errors;
    for (size_t i = 0; i < r.readings.size(); ++i) {
        if (std::isnan(recommended[i]) || !(r.readings[i].power > 0)) continue;
        shown.push_back(i);
        errors.push_back(relativePercent(recommended[i], r.readings[i].power));
    }
    const std::pair<double, double> range = bulkRange(errors);
    chart.yRange = range;
    PlotSeries templ{"template's screens", {}, {}, true}, content{"your screens", {}, {}, true};
    PlotSeries beyond{"beyond the axis: at its edge, with the error", {}, {}, true};
    PlotSeries zero{"", {0, 272}, {0, 0}, false};  // past 255, so that its points and names stay inside
    // Names, worst first (those beyond the axis among them, with their error), where they
    // cover no name already placed; a name past 85 % of the axis stands to its point's left.
    std::vector<size_t> order(shown.size());
    for (size_t k = 0; k < order.size(); ++k) order[k] = k;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return std::fabs(errors[a]) > std::fabs(errors[b]); });
    std::vector<Place> named;
    std::set<size_t> withName;
    for (size_t k : order) {
        if (named.size() >= 10) break;
        const double y = std::clamp(errors[k], range.first, range.second);
        const Place p{r.readings[shown[k]].level / 272.0, (y - range.first) / (range.second - range.first)};
        auto from = [](const Place& q) { return q.x > 0.85 ? q.x - 0.13 : q.x; };
        const bool covers = std::any_of(named.begin(), named.end(), [&](const Place& q) {
            return std::fabs(from(p) - from(q)) < 0.13 && std::fabs(p.y - q.y) < 0.035;
        });
        if (covers) continue;
        named.push_back(p);
        withName.insert(k);
    }
    std::set<int> levels;
    for (size_t k = 0; k < shown.size(); ++k) {
        const CalibrationReading& reading = r.readings[shown[k]];
        levels.insert(reading.level);
        const bool out = errors[k] < range.first || errors[k] > range.second;
        PlotSeries& s = out ? beyond : reading.content ? content : templ;
        s.x.push_back(reading.level);
        // Beyond the axis: just inside its edge, where the point and its name show whole.
        const double inset = out ? 0.03 * (range.second - range.first) : 0;
        s.y.push_back(std::clamp(errors[k], range.first + inset, range.second - inset));
        std::string name;
        if (withName.count(k) > 0) {
            name = std::filesystem::path(reading.screen).filename().string();
            if (out) name += " " + signedPercent(errors[k]);
        }
        s.labels.push_back(name);
    }
    chart.xTicks.assign(levels.begin(), levels.end());
    chart.series = {zero};
    for (PlotSeries* s : {&templ, &content, &beyond}) {
        if (!s->x.empty()) chart.series.push_back(*s);
    }
    chart.series[0].label = "no error";
    const ErrorStats all = summarizeErrors(errors);
    chart.caption = "each by its own level's calibration: |error| median " + percent(all.median) + ", p95 " +
                    percent(all.p95) + ", max " + percent(all.max);
    return chart;
}

}  // namespace pixpower
