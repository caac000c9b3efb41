#ifndef ZELOLUN_MODEL_POWER_ESTIMATOR_H
#define ZELOLUN_MODEL_POWER_ESTIMATOR_H

#include <stdint.h>

#include "model/pix_power_params.h"
#include "model/pixel_image.h"

namespace zelolun {

// The power the display draws for `image` at backlight `level`: samples params.sampling
// pixels, averages their channels and evaluates the quadratic colour model. Reads only
// inside the image (width × height × bytesPerPixel bytes from image.pixels); allocates nothing.
double estimatePixPower(const PixelImage& image, uint8_t level, const PixPowerParams& params);

}  // namespace zelolun

#endif
