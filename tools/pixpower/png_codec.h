#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/pixpower/rgba_image.h"

namespace pixpower {

bool looksLikePng(const std::vector<uint8_t>& bytes);

// Any PNG libpng reads (grey, grey+alpha, RGB, RGBA, palette; 8 or 16 bits), as RGBA 8-bit.
DecodeResult decodePng(const std::vector<uint8_t>& bytes);

// Writes an 8-bit RGBA PNG; false with `error` set on failure.
bool writePng(const std::string& path, const RgbaImage& image, std::string* error);

}  // namespace pixpower
