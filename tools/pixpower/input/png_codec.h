#pragma once

#include <cstdint>
#include <vector>

#include "tools/pixpower/input/rgba_image.h"

namespace pixpower {

bool looksLikePng(const std::vector<uint8_t>& bytes);

// Any PNG (grey, grey+alpha, RGB, RGBA, palette; 1 to 16 bits) as 8-bit RGBA of its
// stored values, the way a device reads its framebuffer: no gamma or colour-space
// conversion, whatever gAMA, sRGB or iCCP chunk the file carries. Grey becomes equal
// red, green and blue; palette entries and low-depth grey are expanded; tRNS becomes
// alpha. A 16-bit sample v becomes the nearest 8-bit value, round(v × 255 / 65535).
// Throws Failure (with no subject) when the bytes are not such a PNG.
RgbaImage decodePng(const std::vector<uint8_t>& bytes);

}  // namespace pixpower
