// Line charts: series on one axis, the backlight in a strip below, a legend over them.
#include "tools/pixpower/plot/plot.h"

#include <plplot/plplot.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "tools/pixpower/base/failure.h"
#include "tools/pixpower/plot/plot_canvas.h"

namespace pixpower {
namespace {

// A filled circle in PLplot's Hershey fonts.
const char kDot[] = "#(728)";

// Where the data lies on the axes, x already on the axis's scale.
struct Bounds {
    double xmin, xmax, ymin, ymax;
};

// What the legend lists, one entry per series, in the order drawn.
struct Legend {
    explicit Legend(size_t n)
        : opts(n, PL_LEGEND_LINE), colours(n), styles(n, 1), textColours(n, 1), widths(n, 3.0), labels(n),
          symbols(n, kDot), symbolScales(n, 1.4), symbolNumbers(n, 1) {}
    std::vector<PLINT> opts, colours, styles, textColours;
    std::vector<PLFLT> widths;
    std::vector<const char*> labels, symbols;
    std::vector<PLFLT> symbolScales;
    std::vector<PLINT> symbolNumbers;

    // The entries where `keep` holds, in their order.
    void keepOnly(const std::vector<bool>& keep) {
        size_t to = 0;
        for (size_t i = 0; i < keep.size(); ++i) {
            if (!keep[i]) continue;
            opts[to] = opts[i], colours[to] = colours[i], styles[to] = styles[i], textColours[to] = textColours[i];
            widths[to] = widths[i], labels[to] = labels[i], symbols[to] = symbols[i];
            symbolScales[to] = symbolScales[i], symbolNumbers[to] = symbolNumbers[i];
            ++to;
        }
        for (auto* v : {&opts, &colours, &styles, &textColours, &symbolNumbers}) v->resize(to);
        widths.resize(to), labels.resize(to), symbols.resize(to), symbolScales.resize(to);
    }
};


// The values asked for, each at its place (a log axis names only its decades); one too
// close to those before goes a line lower, and one that fits on neither line keeps its
// tick without a name.
void drawXTicks(const PlotSpec& chart, const Bounds& b) {
    double lastAt[2] = {-1, -1};
    for (double tick : chart.xTicks) {
        const double x = chart.logX ? std::log10(tick) : tick;
        if (!(x >= b.xmin && x <= b.xmax)) continue;
        const double at = (x - b.xmin) / (b.xmax - b.xmin);
        const PLFLT xs[2] = {x, x}, ys[2] = {b.ymin, b.ymin + (b.ymax - b.ymin) * 0.02};
        plline(2, xs, ys);
        for (int line = 0; line < 2; ++line) {
            if (lastAt[line] >= 0 && at - lastAt[line] < 0.05) continue;
            lastAt[line] = at;
            char text[32];
            snprintf(text, sizeof(text), "%g", tick);
            plmtex("b", line == 0 ? 1.6 : 2.8, at, 0.5, text);
            break;
        }
    }
}

// Where the frame stands: under `rows` rows of legend, over the caption, and with series
// for the right (the backlight) over a strip of their own below it, out of the way of the
// power curves.
struct Layout {
    double left, right, bottom, top;  // the main frame
    double stripBottom, stripTop;     // the strip, where there is one
    bool strip;
};

Layout layoutOf(const PlotSpec& chart, PLINT rows) {
    Layout l;
    l.strip = !chart.right.empty();
    const double lines = double(std::count(chart.caption.begin(), chart.caption.end(), '\n'));
    const double base = (chart.caption.empty() ? 0.14 : !chart.xTicks.empty() ? 0.2 : 0.18) + 0.03 * lines;
    l.left = 0.1;
    l.right = 0.97;
    l.top = 0.9 - 0.036 * rows;
    l.stripBottom = base;
    l.stripTop = base + 0.11;
    l.bottom = l.strip ? l.stripTop + 0.035 : base;
    return l;
}

// The x axis's values and name, and the caption, under the lowest frame.
void drawXAxis(const PlotSpec& chart, const Bounds& b) {
    drawXTicks(chart, b);
    if (!chart.xTicks.empty()) plmtex("b", 4.4, 0.5, 0.5, chart.xLabel.c_str());
    else plmtex("b", 3.2, 0.5, 0.5, chart.xLabel.c_str());
    if (!chart.caption.empty()) {
        plschr(0, 0.8);
        // A line under another where the caption holds line breaks.
        double at = !chart.xTicks.empty() ? 7.4 : 6.2;
        for (size_t from = 0; from <= chart.caption.size();) {
            const size_t end = std::min(chart.caption.find('\n', from), chart.caption.size());
            plmtex("b", at, -0.06, 0.0, chart.caption.substr(from, end - from).c_str());
            at += 1.4;
            from = end + 1;
        }
        plschr(0, 0.95);
    }
}

// The main frame: grid, axes, ticks, the y axis's name and the title; the x axis's values
// here too unless a strip lies below.
void drawFrame(const PlotSpec& chart, const Bounds& b, const Layout& l, PLINT rows) {
    plvpor(l.left, l.right, l.bottom, l.top);
    plwind(b.xmin, b.xmax, b.ymin, b.ymax);
    plschr(0, 0.95);
    plcol0(2);
    plwidth(0.5);
    plbox(chart.logX ? "gl" : "g", 0, 0, "g", 0, 0);
    plcol0(1);
    plwidth(1);
    const bool values = chart.xTicks.empty() && !l.strip;
    const std::string xAxis = std::string(values ? "bcnst" : "bcst") + (chart.logX ? "l" : "");
    plbox(xAxis.c_str(), 0, 0, "bcnstv", 0, 0);
    pllab("", chart.yLabel.c_str(), "");
    plmtex("t", 1.5 + 1.8 * rows, 0.5, 0.5, chart.title.c_str());
    if (!l.strip) drawXAxis(chart, b);
}

// The palette entry a series is drawn in.
PLINT colourOf(const PlotSeries& s, size_t place) {
    if (s.colour == -2) return 1;
    return static_cast<PLINT>(3 + (s.colour >= 0 ? size_t(s.colour) : place) % kPalette);
}

// The left axis's series: lines (with markers where asked), or dots alone.
void drawSeries(const PlotSpec& chart, const std::vector<std::vector<double>>& xs, const Bounds& b, Legend* legend) {
    for (size_t i = 0; i < chart.series.size(); ++i) {
        legend->colours[i] = colourOf(chart.series[i], i);
        legend->labels[i] = chart.series[i].label.c_str();
        legend->widths[i] = chart.series[i].width;
        plcol0(legend->colours[i]);
        plwidth(legend->widths[i]);
        if (chart.series[i].points) {
            legend->opts[i] = PL_LEGEND_SYMBOL;
            plschr(0, 1.4);
            plstring(static_cast<PLINT>(xs[i].size()), xs[i].data(), chart.series[i].y.data(), kDot);
            plschr(0, 0.45);
            for (size_t k = 0; k < chart.series[i].labels.size() && k < xs[i].size(); ++k) {
                if (chart.series[i].labels[k].empty()) continue;
                const bool left = xs[i][k] > b.xmin + 0.85 * (b.xmax - b.xmin);
                // Clear of the dot's arms, which reach past a space at this size.
                const std::string text = left ? chart.series[i].labels[k] + "   " : "   " + chart.series[i].labels[k];
                plptex(xs[i][k], chart.series[i].y[k], 1, 0, left ? 1.0 : 0.0, text.c_str());
            }
            plschr(0, 0.95);
            continue;
        }
        pllsty(chart.series[i].style);
        legend->styles[i] = chart.series[i].style;
        plline(static_cast<PLINT>(xs[i].size()), xs[i].data(), chart.series[i].y.data());
        pllsty(1);
        plwidth(3.0);
        if (chart.markers) {
            plschr(0, 1.4);
            plpoin(static_cast<PLINT>(xs[i].size()), xs[i].data(), chart.series[i].y.data(), 17);
            plschr(0, 0.95);
        }
    }
}

// The right-hand series (the backlight) in the strip below the main frame, from 0 to
// rightMax, dashed in grey, with the x axis's values under it.
void drawStrip(const PlotSpec& chart, const Bounds& b, const Layout& l, Legend* legend) {
    if (!l.strip) return;
    plvpor(l.left, l.right, l.stripBottom, l.stripTop);
    plwind(b.xmin, b.xmax, 0, chart.rightMax * 1.1);
    plcol0(2);
    plwidth(0.5);
    plbox(chart.logX ? "gl" : "g", 0, 0, "", 0, 0);
    plcol0(1);
    plwidth(1);
    const std::string xAxis = std::string(chart.xTicks.empty() ? "bcnst" : "bcst") + (chart.logX ? "l" : "");
    plschr(0, 0.8);
    plbox(xAxis.c_str(), 0, 0, "bcnstv", chart.rightMax, 0);
    // Its name inside, at the top left: the main frame's name has the margin.
    plptex(b.xmin + (b.xmax - b.xmin) * 0.005, chart.rightMax * 0.75, 1, 0, 0, (" " + chart.rightLabel).c_str());
    plschr(0, 0.95);
    for (size_t j = 0; j < chart.right.size(); ++j) {
        const size_t i = chart.series.size() + chart.key.size() + j;
        legend->colours[i] = 15;
        legend->styles[i] = 2;
        legend->widths[i] = 2.0;
        legend->labels[i] = chart.right[j].label.c_str();
        plcol0(legend->colours[i]);
        pllsty(2);
        plwidth(legend->widths[i]);
        const PlotSeries& r = chart.right[j];
        std::vector<double> x = r.x;
        plline(static_cast<PLINT>(x.size()), x.data(), r.y.data());
        pllsty(1);
    }
    plwidth(1);
    plcol0(1);
    drawXAxis(chart, b);
}

// Draws `chart` into a PNG in `file`. The legend stands above the frame, never over the data.
void drawChart(FILE* file, const PlotSpec& chart, const std::vector<std::vector<double>>& xs,
               const Bounds& bounds) {
    const size_t all = chart.series.size() + chart.right.size() + chart.key.size();
    // Two columns where the names fit beside each other, else one.
    size_t longest = 0, n = 0;
    std::vector<bool> listed;
    for (const std::vector<PlotSeries>* list : {&chart.series, &chart.key, &chart.right}) {
        for (const PlotSeries& s : *list) {
            listed.push_back(s.inLegend);
            if (!s.inLegend) continue;
            longest = std::max(longest, s.label.size());
            ++n;
        }
    }
    const PLINT columns = static_cast<PLINT>(std::max<size_t>(1, std::min<size_t>(n, longest > 44 ? 1 : 2)));
    const PLINT rows = static_cast<PLINT>((n + columns - 1) / columns);
    PlotStream stream;
    startPicture(file);
    const Layout layout = layoutOf(chart, rows);
    drawFrame(chart, bounds, layout, rows);
    Legend legend(all);
    drawSeries(chart, xs, bounds, &legend);
    drawStrip(chart, bounds, layout, &legend);
    for (size_t j = 0; j < chart.key.size(); ++j) {
        const size_t i = chart.series.size() + j;
        const PlotSeries& k = chart.key[j];
        legend.colours[i] = colourOf(k, i);
        legend.styles[i] = k.style;
        legend.widths[i] = k.width;
        legend.labels[i] = k.label.c_str();
        if (k.points) legend.opts[i] = PL_LEGEND_SYMBOL;
    }
    legend.keepOnly(listed);
    if (n == 0) return;
    // The legend stands over the main frame.
    plvpor(layout.left, layout.right, layout.bottom, layout.top);
    plwind(bounds.xmin, bounds.xmax, bounds.ymin, bounds.ymax);
    plwidth(1);
    PLFLT legendWidth = 0, legendHeight = 0;
    pllegend(&legendWidth, &legendHeight, PL_LEGEND_BACKGROUND | PL_LEGEND_BOUNDING_BOX,
             PL_POSITION_TOP | PL_POSITION_OUTSIDE, 0.0, 0.02, 0.06, 0, 1, 1, rows, columns,
             static_cast<PLINT>(n), legend.opts.data(), 1.0, 0.7, 1.8, 0.0, legend.textColours.data(),
             legend.labels.data(), nullptr, nullptr, nullptr, nullptr, legend.colours.data(), legend.styles.data(),
             legend.widths.data(), legend.colours.data(), legend.symbolScales.data(), legend.symbolNumbers.data(),
             legend.symbols.data());
}


PlotSpec withPlotText(PlotSpec chart) {
    for (std::string* text : {&chart.title, &chart.xLabel, &chart.yLabel, &chart.rightLabel}) *text = plotText(*text);
    // The caption's line breaks are its own.
    std::string caption;
    for (size_t from = 0; from <= chart.caption.size();) {
        const size_t end = std::min(chart.caption.find('\n', from), chart.caption.size());
        caption += (from == 0 ? "" : "\n") + plotText(chart.caption.substr(from, end - from));
        from = end + 1;
    }
    chart.caption = caption;
    for (std::vector<PlotSeries>* list : {&chart.series, &chart.right, &chart.key}) {
        for (PlotSeries& s : *list) {
            s.label = plotText(s.label);
            for (std::string& label : s.labels) label = plotText(label);
        }
    }
    return chart;
}

}  // namespace

void writePlot(const std::string& path, const PlotSpec& given) {
    const PlotSpec chart = withPlotText(given);
    const KnownWorkingFolder folder;
    requireDriver(path);
    double xmin = std::numeric_limits<double>::infinity(), xmax = -xmin;
    double ymin = 0, ymax = -std::numeric_limits<double>::infinity();
    std::vector<std::vector<double>> xs;
    for (const PlotSeries& s : chart.series) {
        std::vector<double> x;
        for (size_t i = 0; i < s.x.size(); ++i) {
            x.push_back(chart.logX ? std::log10(s.x[i]) : s.x[i]);
            if (!std::isfinite(x.back()) || !std::isfinite(s.y[i])) continue;
            xmin = std::min(xmin, x.back());
            xmax = std::max(xmax, x.back());
            ymin = std::min(ymin, s.y[i]);
            ymax = std::max(ymax, s.y[i]);
        }
        xs.push_back(x);
    }
    if (!std::isfinite(xmin) || !std::isfinite(ymax)) {
        throw Failure(path, "nothing to plot");
    }
    if (xmax == xmin) xmax = xmin + 1;
    if (chart.yRange) {
        ymin = chart.yRange->first;
        ymax = chart.yRange->second;
    }
    if (ymax == ymin) ymax = ymin + 1;
    if (!chart.yRange) ymax += (ymax - ymin) * 0.05;

    // The picture is whole when PLplot's stream ends.
    MemoryStream memory;
    drawChart(memory.file(), chart, xs, Bounds{xmin, xmax, ymin, ymax});
    writePicture(path, memory);
}

}  // namespace pixpower
