#pragma once

#include <cstdint>

#include "model/pixel_image.h"
#include "model/power_estimator.h"

namespace pixpower {

// Channel sums over every pixel of 4-byte-per-pixel rows, fed in any number of runs (a
// converter feeds each band of rows while it is still in the cache), then averaged and
// truncated like the sampled ones, for comparing the sampled estimate with a
// whole-image model.
class FullScan {
public:
    void add(const uint8_t* pixels, uint64_t count);
    // Red, green and blue sums of `count` pixels taken elsewhere.
    void addSums(const uint64_t rgb[3], uint64_t count);
    zelolun::ChannelAverages averages() const;
    uint64_t sum(int channel) const { return sums_[channel]; }  // 0 red, 1 green, 2 blue
    uint64_t count() const { return count_; }

private:
    uint64_t sums_[4] = {0, 0, 0, 0};
    uint64_t count_ = 0;
};

zelolun::ChannelAverages averageEveryPixel(const zelolun::PixelImage& image);

}  // namespace pixpower
