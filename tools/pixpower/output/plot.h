#pragma once

#include <string>
#include <vector>

namespace pixpower {

// A line chart, drawn with PLplot's cairo PNG driver.
struct PlotSeries {
    std::string label;
    std::vector<double> x, y;
    bool points = false;  // a dot at each point and no line, for readings against predictions
};

struct PlotSpec {
    std::string title;
    std::string xLabel;
    std::string yLabel;
    bool logX = false;     // x on a log10 axis (all x must be positive)
    bool markers = false;  // a dot at every point, for a few measured values
    std::vector<PlotSeries> series;
};

// Writes `chart` to a PNG at `path`; throws Failure naming the path when it cannot.
void writePlot(const std::string& path, const PlotSpec& chart);

}  // namespace pixpower
