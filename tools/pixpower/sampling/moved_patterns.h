#pragma once

#include <cstdint>

#include "model/pix_power_params.h"
#include "tools/pixpower/input/rgba_image.h"

namespace pixpower {

// How much a sampled figure rests on which columns its samples happen to hit: the device's
// pattern moved sideways to kMovedPatterns offsets spread over the screen's width (its
// count and step kept, each start moved within its row), each sampled as the device
// samples, and the median of their |relative error| against `fullScan`, in percent. A
// figure whose samples fall in a few columns is as likely off as that on screens like
// this one. NaN without samples.
constexpr int kMovedPatterns = 16;
double movedPatternError(const RgbaImage& image, int level, const zelolun::PixPowerParams& params, double fullScan);

}  // namespace pixpower
