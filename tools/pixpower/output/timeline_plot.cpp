#include "tools/pixpower/output/timeline_plot.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "tools/pixpower/base/text_format.h"
#include "tools/pixpower/estimate/frame_estimate.h"

namespace pixpower {

PlotSpec timelinePlot(const std::vector<Timeline>& timelines, const TimelineContext& c) {
    PlotSpec chart;
    chart.title = timelines.size() == 1 ? "Display power over " + basename(timelines[0].file)
                                       : "Display power over " + std::to_string(timelines.size()) + " recordings";
    chart.xLabel = "time (s)";
    chart.yLabel = "power (calibration unit)";
    double end = 0;
    // One recording: a colour for each figure. Several: a colour for each recording and a line
    // for each figure (the full image wide and solid, the device's sample narrow and dashed over
    // it, the panel's long dashes), the legend naming the recordings and the lines apart, so
    // that curves on each other both show.
    const bool several = timelines.size() > 1;
    for (const Timeline& t : timelines) {
        const int run = static_cast<int>(&t - &timelines[0]);
        const std::string name = several ? basename(t.file) : "";
        PlotSeries sampled{"sampled (the device)", {}, {}};
        PlotSeries full{"full image", {}, {}};
        PlotSeries panel{"panel model", {}, {}};
        full.style = 1, full.width = several ? 4.0 : 3.0;
        sampled.style = 2, sampled.width = several ? 2.0 : 3.0;
        panel.style = 3, panel.width = 3.0;
        if (several) {
            full.colour = sampled.colour = panel.colour = run;
            full.label = sampled.label = panel.label = "";
        }
        // Each estimate holds until the next, and each row is one level: a staircase.
        for (const TimelineFrame& f : t.frames) {
            for (double x : {f.seconds, f.seconds + f.held}) {
                sampled.x.push_back(x), sampled.y.push_back(f.sampled);
                full.x.push_back(x), full.y.push_back(f.fullScan);
                panel.x.push_back(x), panel.y.push_back(f.panel);
            }
        }
        if (!c.panelFile.empty()) chart.series.push_back(panel);
        chart.series.push_back(full);
        chart.series.push_back(sampled);
        if (several) {
            PlotSeries recording{name, {}, {}};
            recording.colour = run;
            chart.key.push_back(recording);
        }
        end = std::max(end, t.origin + t.duration);
    }
    if (several) {
        // The series stay out of the legend: the key names them.
        for (PlotSeries& s : chart.series) s.inLegend = false;
        for (auto [label, style, width] : {std::tuple<const char*, int, double>{"full image", 1, 4.0},
                                           {"sampled (the device)", 2, 2.0}, {"panel model", 3, 3.0}}) {
            if (style == 3 && c.panelFile.empty()) continue;
            PlotSeries line{label, {}, {}};
            line.colour = -2, line.style = style, line.width = width;
            chart.key.push_back(line);
        }
    }
    // The backlight as a step function over the longest recording, on the right axis.
    PlotSeries backlight{"backlight (below)", {}, {}};
    const std::vector<LevelStep>& steps = c.schedule.steps;
    for (size_t i = 0; i < steps.size(); ++i) {
        const double from = i == 0 ? 0 : std::min(steps[i].seconds, end);
        const double to = i + 1 < steps.size() ? std::min(steps[i + 1].seconds, end) : end;
        if (to < from || (i > 0 && steps[i].seconds >= end)) break;
        backlight.x.push_back(from), backlight.y.push_back(steps[i].level);
        backlight.x.push_back(to), backlight.y.push_back(steps[i].level);
    }
    chart.right = {backlight};
    chart.rightLabel = "backlight level, 0 to 255";
    chart.rightMax = 255;
    // The colour handling once when all recordings share it, else each one's.
    bool same = true;
    for (const Timeline& t : timelines) same = same && colourText(t.colour) == colourText(timelines[0].colour);
    std::string caption;
    for (const Timeline& t : timelines) {
        if (same && &t != &timelines[0]) break;
        // Short, to fit the line: the matrix and range, and whether they were assumed or given.
        std::string colour = "RGB";
        if (!t.colour.rgb) {
            colour = std::string(matrixName(t.colour.matrix)) + " " + (t.colour.fullRange ? "full" : "limited") +
                     (t.colour.overridden ? " (as given)"
                      : t.colour.matrixDeclared && t.colour.rangeDeclared ? " (as the stream declares)"
                                                                          : " (assumed)");
        }
        caption += (caption.empty() ? "" : "; ") + (same ? "" : basename(t.file) + ": ") + colour;
    }
    // Each run's mean power and energy (the panel's where its model is given, else the full
    // image's), and with several the saving against the first.
    const bool withPanel = !c.panelFile.empty();
    auto mean = [&](const Timeline& t) { return withPanel ? t.meanPanel : t.meanFullScan; };
    auto energy = [&](const Timeline& t) { return withPanel ? t.energyPanel : t.energyFullScan; };
    std::string runs = withPanel ? "mean / energy (panel): " : "mean / energy: ";
    for (const Timeline& t : timelines) {
        std::string name = basename(t.file);
        if (name.rfind('.') != std::string::npos && name.rfind('.') > 0) name = name.substr(0, name.rfind('.'));
        runs += (&t == &timelines[0] ? "" : "; ") + (timelines.size() == 1 ? std::string() : name + " ") +
                significant(mean(t)) + " / " + significant(energy(t));
        if (&t != &timelines[0]) {
            // No percentage of a first at 0 or below: the change in the unit says it.
            const double change = changePercent(energy(t), energy(timelines[0]));
            const double d = energy(t) - energy(timelines[0]);
            runs += " (" + (std::isnan(change) ? (d >= 0 ? "+" : "") + significant(d) + ", % undefined" : changeText(change)) + ")";
        }
    }
    const std::string calibration = c.source.kind == "defaults" ? "the device's defaults"
                                    : c.source.kind == "flags"  ? "calibration by flags"
                                                                : basename(c.source.file);
    const bool declared = caption.find("(as the stream declares)") != std::string::npos || caption == "RGB";
    chart.caption = runs + "\n" + calibration + (withPanel ? "; panel " + basename(c.panelFile) : "") +
                    (declared ? "" : "; colour: " + caption);
    return chart;
}

}  // namespace pixpower
