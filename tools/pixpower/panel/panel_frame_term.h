#pragma once

#include <optional>
#include <vector>

#include "tools/pixpower/panel/panel_model.h"

namespace pixpower {

// Fitting a level's frame-wide term (FrameTerm, loadCurve: the model's) to its readings.

// The drop is looked for in this range (a supply that sags by up to half at full white, or
// rises a little): up to a half, the frame's power never falls as its load grows; a limit's
// knee from a tenth of white's load on, and what lies past it drawing from 2 % of the load
// to all of it.
constexpr double kDropLow = -0.2, kDropHigh = 0.5;
constexpr double kKneeLow = 0.1, kKneeHigh = 0.95, kBeyondLow = 0.02;

// Per pixel, from a reading of a uniform screen: the power above black with the frame-wide
// term taken out, W · g⁻¹(y / W).
struct Inverse {
    double black;
    FrameTerm frame;
    double white;  // W
    double operator()(double power) const;
};

// White's pixel power at a level whose white reads `aboveBlack` over black, under `frame`.
double whitePixel(const FrameTerm& frame, double aboveBlack);

// `frame` with a limit that starts where the frame draws `kneePower` above black per pixel
// (the knee's load times W), at a level whose white reads `aboveBlack`: the knee as that
// level's load, or none where even white stays below it.
FrameTerm limitAt(FrameTerm frame, double kneePower, double beyond, double aboveBlack);

// A pattern's load and its reading.
struct PatternReading {
    double load, power;
};

// The frame-wide term with a limit that best predicts the patterns' readings from black's
// and white's (relative least squares). With `choose`, only where the limit predicts
// patterns it is fitted without (each left out in turn) clearly better than the drop alone:
// a knee fitted to noise does not.
std::optional<FrameTerm> fitLimit(const std::vector<PatternReading>& patterns, double black, double white, bool choose);

}  // namespace pixpower
