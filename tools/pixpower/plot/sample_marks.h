#pragma once

#include "model/pix_power_params.h"
#include "tools/pixpower/input/rgba_image.h"

namespace pixpower {

// A copy of `image` with a magenta square in a black and a white ring on every pixel the
// estimate samples, sized to stay visible on any background when a phone-sized screen is
// viewed whole.
RgbaImage markSamples(const RgbaImage& image, const zelolun::PixPowerParams& params);

}  // namespace pixpower
