#ifndef ZELOLUN_MODEL_POWER_ESTIMATOR_H
#define ZELOLUN_MODEL_POWER_ESTIMATOR_H

#include <stdint.h>

#include "model/pix_power_params.h"
#include "model/pixel_image.h"

namespace zelolun {

// Which pixels a query samples: `count` samples, the k-th at pixel index first + k × step.
struct SamplePattern {
    uint32_t first;
    uint32_t step;
    uint32_t count;
};

// The sample pattern for `samples` samples over `pixelCount` pixels; every index it
// gives is below pixelCount. No samples when samples <= 0 or pixelCount is 0.
SamplePattern pixPowerSamplePattern(uint64_t pixelCount, int32_t samples);

// True when that pattern is the in-bounds one: the device's own (the first at samples / 2,
// then every pixelCount / samples pixels) would read past the last pixel.
bool pixPowerSampleFallback(uint64_t pixelCount, int32_t samples);

// Channel averages, each 0 to 255.
struct ChannelAverages {
    uint32_t red;
    uint32_t green;
    uint32_t blue;
};

// The colour model on given averages at backlight `level`, in the exact order of
// operations the estimate is defined by.
double evaluatePixPowerModel(const ChannelAverages& averages, uint8_t level,
                             const PixPowerParams& params);

// The same on averages that need not be whole numbers (a tool's exact ones), by the same
// operations: on whole averages it gives evaluatePixPowerModel's figure to the last bit.
double evaluatePixPowerModelAt(double red, double green, double blue, uint8_t level,
                               const PixPowerParams& params);

// The power the display draws for `image` at backlight `level`: samples params.sampling
// pixels, averages their channels and evaluates the quadratic colour model. Reads only
// inside the image (width × height × bytesPerPixel bytes from image.pixels); allocates nothing.
double estimatePixPower(const PixelImage& image, uint8_t level, const PixPowerParams& params);

}  // namespace zelolun

#endif
