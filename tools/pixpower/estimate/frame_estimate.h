#pragma once

#include <cstdint>
#include <vector>

#include "model/pix_power_params.h"
#include "tools/pixpower/estimate/level_params.h"
#include "model/pixel_image.h"
#include "model/power_estimator.h"
#include "tools/pixpower/convert/frame_colour.h"
#include "tools/pixpower/input/ffmpeg_owners.h"
#include "tools/pixpower/input/rgba_image.h"

namespace pixpower {

// The one way a frame becomes figures: its channel averages at each of `counts` sample
// counts (the device's pattern, truncated as the device truncates) and over every pixel,
// from one conversion of the frame, whatever source it came from (a still's RGBA pixels
// convert as they are). Throws Failure (with no subject) when its pixels cannot be
// converted.
struct FrameAverages {
    std::vector<zelolun::ChannelAverages> sampled;  // in the order of `counts`
    zelolun::ChannelAverages full;
    // Of the rows summed straight from 4:2:0 planes, from the first: whether each repeats
    // the row above it, for whoever reads the frame's rows next (empty where none were).
    std::vector<uint8_t> repeatsAbove;
};
FrameAverages frameAverages(const AVFrame& frame, const std::vector<int32_t>& counts,
                            const ColourOverride& colour = {});

// A frame's figures at each of `levels`, in their order: the device's sampled estimate and
// the model on the averages over every pixel, from one conversion of the frame, whatever
// source it came from, through frameAverages.
struct FrameFigures {
    std::vector<double> sampled, fullScan;
    std::vector<uint8_t> repeatsAbove;  // as FrameAverages has it
};
FrameFigures estimateAtLevels(const AVFrame& frame, const std::vector<int>& levels,
                              const LevelParams& params, const ColourOverride& colour = {});

// A frame's pixels as RGBA, through the same conversion the estimate makes.
RgbaImage rgbaOf(const AVFrame& frame, const ColourOverride& colour = {});

// How far the sampled figure is from the full-image one, in percent of the latter:
// the whole estimate, and its part above the base power (NaN where the full-image part
// is zero but the sampled one is not, as on an all-black screen with a bright sample).
double errorPercent(double sampled, double fullScan);
// The change from `first` to `value` in percent of `first`, so that its sign is the
// change's; NaN where `first` is 0 or below, of which no percentage is defined.
double changePercent(double value, double first);
double errorAboveSelfPercent(double sampled, double fullScan, double self);

}  // namespace pixpower
