#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pixpower {

// A line chart, drawn with PLplot's cairo PNG driver. A point's label near the right edge
// (past 85 % of the axis) stands to its left, so that it stays inside the picture.
struct PlotSeries {
    std::string label;
    std::vector<double> x, y;
    bool points = false;  // a dot at each point and no line, for readings against predictions
    std::vector<std::string> labels = {};  // with points: a small name beside each, or none
    int style = 1;  // PLplot's line style, 1 (solid) to 8, so that lines on each other stay told apart
    int colour = -1;     // the palette's colour; -1: by the series' place, -2: black
    double width = 3.0;  // the line's width
    bool inLegend = true;
};

struct PlotSpec {
    std::string title;
    std::string xLabel;
    std::string yLabel;
    bool logX = false;     // x on a log10 axis (all x must be positive)
    bool markers = false;  // a dot at every point, for a few measured values
    std::vector<PlotSeries> series;
    // Series on a right-hand axis of their own, from 0 to rightMax.
    std::vector<PlotSeries> right;
    std::string rightLabel;
    double rightMax = 0;
    // Legend entries with no data, after the series' and before the right axis's: a colour or
    // a line style explained.
    std::vector<PlotSeries> key;
    std::string caption;  // a line under the picture
    std::vector<double> xTicks;  // where given, the x axis names these values instead of its own
    // Where given, the y axis spans this and no more (points beyond it are the caller's to
    // place at its edge).
    std::optional<std::pair<double, double>> yRange;
};

// Writes `chart` to a PNG at `path`; throws Failure naming the path when it cannot.
void writePlot(const std::string& path, const PlotSpec& chart);

// A heat map over a faded copy of a picture, cell by cell, with a colour bar: each cell's
// value coloured from nothing to the bar's top, over the cell's brightness.
struct HeatmapSpec {
    std::string title;
    std::vector<std::string> caption;  // lines under the picture
    uint32_t columns = 0, rows = 0;    // cells, rows top to bottom
    std::vector<double> value;         // per cell, columns × rows
    std::vector<uint8_t> brightness;   // per cell, 0 to 255
    double top = 0;                    // the bar's top value
    std::string barLabel;
    // Rectangles drawn over the map with a label at their corner, in cells from the top left.
    struct Outline {
        std::string label;
        double x0, y0, x1, y1;
    };
    std::vector<Outline> outlines;
};
void writePlot(const std::string& path, const HeatmapSpec& map);

}  // namespace pixpower
