#pragma once

#include <array>
#include <vector>

#include "tools/pixpower/panel/panel_model.h"

namespace pixpower {

// A channel's measured points: value, power per pixel, and the weight of the reading's
// error (relative to its whole power, as a monitor's noise is).
struct Point {
    int value;
    double power, weight;
};

// The shape a level's channel takes from another level's curve (normalized to 1 at 255),
// or none (level -1: a power law).
struct ChannelShape {
    int level = -1;
    const std::array<double, 256>* table = nullptr;
};

// A channel's curve in `form` from its points: Lines where the form cannot be had (points
// not all positive, or none at 255, for Through; a scale not positive for Smooth).
PanelCurve channelCurve(const std::vector<Point>& points, CurveForm form, const ChannelShape& shape);

// Which form predicts each point best from the others (the point at 255 always kept).
CurveForm bestForm(const std::vector<Point>& points, const ChannelShape& shape);

}  // namespace pixpower
