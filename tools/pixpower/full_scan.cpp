/*
 * Adds up each colour channel over all the pixels in 64-bit totals and divides once at the end, so
 * the final truncation is the only rounding.
 */
#include "tools/pixpower/full_scan.h"

#include <cstddef>
#include <cstdint>

namespace pixpower {

zelolun::ChannelAverages averageEveryPixel(const zelolun::PixelImage& image) {
    zelolun::ChannelAverages averages{0, 0, 0};
    // The product is taken in 64 bits so that it can't wrap; a zero count returns before the
    // divisions below.
    const uint64_t count = uint64_t{image.width} * image.height;
    if (image.pixels == nullptr || count == 0) return averages;
    uint64_t red = 0, green = 0, blue = 0;
    const uint8_t* p = image.pixels;
    for (uint64_t i = 0; i < count; ++i, p += 4) {
        red += p[0];
        green += p[1];
        blue += p[2];
    }
    averages.red = static_cast<uint32_t>(red / count);
    averages.green = static_cast<uint32_t>(green / count);
    averages.blue = static_cast<uint32_t>(blue / count);
    return averages;
}

}  // namespace pixpower
