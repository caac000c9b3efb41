#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/pixpower/estimate/calibration_in_force.h"
#include "tools/pixpower/estimate/power_shares.h"
#include "tools/pixpower/estimate/region_figures.h"
#include "tools/pixpower/input/rgba_image.h"
#include "tools/pixpower/plot/plot.h"

namespace pixpower {

// The panel model's figure for a screen, where it is given.
struct PanelFigure {
    std::string file;
    double power, black;
};

// A region outlined on the map, with its part of the mapped total.
struct MapRegion {
    std::string name;
    uint32_t x, y, width, height;
    double percent;
};

// One screen's power map: where on it the model puts the power above `self` (or the panel
// model, above its black).
struct PowerMap {
    std::string file;
    const RgbaImage& image;
    const PowerShares& shares;
    double sampled, fullScan, self;
    CalibrationSource source;
    std::optional<PanelFigure> panel;
    std::string frame;          // with --at: "the frame from 2.4 s"
    std::optional<double> top;  // the bar's top, where fixed (--power-map-top): maps compare alike
    std::vector<MapRegion> outlined = {};  // with --regions: the costliest, numbered on the map
    bool views = false;                    // and they are views (their parts their own)
};

// The regions a power map outlines: the five with the largest part of what it maps (of
// `total`: a view's own part, a region's share; the panel's with a panel model), each on the
// screen.
std::vector<MapRegion> costliestRegions(const std::vector<RegionFigures>& regions, bool views, bool panel, double total);

// The shares summed over square cells (about 300 down the longer side), as a heat map
// over the screen in faded greys, the bar in the calibration's unit per cell, and the
// total beside the device's figure in the caption.
HeatmapSpec powerMapPlot(const PowerMap& map);

}  // namespace pixpower
