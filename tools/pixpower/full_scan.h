#pragma once

#include "model/pixel_image.h"
#include "model/power_estimator.h"

namespace pixpower {

// Channel averages over every pixel of a 4-byte-per-pixel image, truncated like the
// sampled ones, for comparing the sampled estimate with a whole-image model.
zelolun::ChannelAverages averageEveryPixel(const zelolun::PixelImage& image);

}  // namespace pixpower
