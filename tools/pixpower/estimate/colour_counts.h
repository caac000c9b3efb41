#pragma once

#include <cstdint>
#include <vector>

#include "tools/pixpower/input/rgba_image.h"

namespace pixpower {

// The colours a screen shows and how many pixels show each: what a model evaluated per
// pixel needs, far smaller than the screen (app screens hold a few thousand colours).
struct ColourCounts {
    std::vector<uint32_t> colours;  // 0xRRGGBB, ascending
    std::vector<uint32_t> counts;
    uint64_t pixels = 0;
    bool uniform() const { return colours.size() == 1; }
};

ColourCounts colourCounts(const RgbaImage& image);

}  // namespace pixpower
