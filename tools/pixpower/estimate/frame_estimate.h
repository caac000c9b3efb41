#pragma once

#include <cstdint>

#include "model/pix_power_params.h"
#include "model/pixel_image.h"
#include "model/power_estimator.h"

namespace pixpower {

// One image's estimates: the device's sampled one, and the same model on the averages
// over every pixel.
struct FrameEstimate {
    double sampled;
    double fullScan;
};

FrameEstimate estimateFrame(const zelolun::PixelImage& image, uint8_t level,
                            const zelolun::PixPowerParams& params);

// How far the sampled figure is from the full-image one, in percent of the latter:
// the whole estimate, and its part above the base power (NaN where the full-image part
// is zero but the sampled one is not, as on an all-black screen with a bright sample).
double errorPercent(double sampled, double fullScan);
double errorAboveSelfPercent(double sampled, double fullScan, double self);

}  // namespace pixpower
