/*
 * Counts the pixels of each distinct colour by sorting a packed copy of the image and measuring
 * the runs of equal values, which also leaves the colours ascending.
 */
#include "tools/pixpower/estimate/colour_counts.h"

#include <algorithm>

namespace pixpower {

ColourCounts colourCounts(const RgbaImage& image) {
    const size_t pixels = size_t(image.width) * image.height;
    std::vector<uint32_t> packed(pixels);
    for (size_t i = 0; i < pixels; ++i) {
        const uint8_t* p = &image.rgba[i * 4];
        // Alpha is left out, so pixels that differ only in it share a colour.
        packed[i] = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
    std::sort(packed.begin(), packed.end());
    ColourCounts c;
    c.pixels = pixels;
    for (size_t i = 0; i < pixels;) {
        size_t j = i;
        while (j < pixels && packed[j] == packed[i]) ++j;
        c.colours.push_back(packed[i]);
        c.counts.push_back(static_cast<uint32_t>(j - i));
        i = j;
    }
    return c;
}

}  // namespace pixpower
