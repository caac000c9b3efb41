#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>

#include "tools/pixpower/output/calibration_report.h"

namespace pixpower {

PlotSpec calibrationPlot(const CalibrationResult& r) {
    PlotSpec chart;
    chart.title = "Calibration against " + std::to_string(r.readings.size()) + " power-monitor readings";
    chart.xLabel = "measured power (the readings' unit)";
    chart.yLabel = "predicted power (the same unit)";
    const std::vector<double> direct = directPredictions(r), recommended = recommendedPredictions(r);
    const std::string device = r.direct && !r.directVerdict.kept ? "defaults (the device falls back)" : "device's five";
    const std::string chosen = "recommended";
    if (r.byLevel) chart.title += ", each by its level's calibration";
    PlotSeries deviceTemplate{device + ", template", {}, {}, true};
    PlotSeries deviceContent{device + ", your screens", {}, {}, true};
    PlotSeries chosenTemplate{chosen + ", template", {}, {}, true};
    PlotSeries chosenContent{chosen + ", your screens", {}, {}, true};
    // Every template screen is named; of many screens of the integrator's own, the eight
    // the recommended calibration is furthest off on, where names would cover each other.
    std::vector<size_t> content;
    for (size_t i = 0; i < r.readings.size(); ++i) {
        if (r.readings[i].content && !std::isnan(recommended[i])) content.push_back(i);
    }
    auto off = [&](size_t i) { return std::fabs(recommended[i] - r.readings[i].power) / r.readings[i].power; };
    std::sort(content.begin(), content.end(), [&](size_t a, size_t b) { return off(a) > off(b); });
    const std::set<size_t> namedContent(content.begin(), content.begin() + std::min<size_t>(content.size(), 8));
    double hi = -INFINITY;
    for (size_t i = 0; i < r.readings.size(); ++i) {
        const CalibrationReading& reading = r.readings[i];
        hi = std::max(hi, reading.power);
        if (!direct.empty()) {
            PlotSeries& s = reading.content ? deviceContent : deviceTemplate;
            s.x.push_back(reading.power);
            s.y.push_back(direct[i]);
            hi = std::max(hi, direct[i]);
        }
        if (!std::isnan(recommended[i])) {
            PlotSeries& s = reading.content ? chosenContent : chosenTemplate;
            s.x.push_back(reading.power);
            s.y.push_back(recommended[i]);
            const bool named = !reading.content || namedContent.count(i) > 0;
            s.labels.push_back(named ? std::filesystem::path(reading.screen).filename().string() + " @" +
                                           std::to_string(reading.level)
                                     : "");
            hi = std::max(hi, recommended[i]);
        }
    }
    PlotSeries identity{"predicted = measured", {0, hi * 1.05}, {0, hi * 1.05}, false};
    chart.series = {identity};
    for (PlotSeries* s : {&deviceTemplate, &deviceContent, &chosenTemplate, &chosenContent}) {
        if (!s->x.empty()) chart.series.push_back(*s);
    }
    return chart;
}

}  // namespace pixpower
