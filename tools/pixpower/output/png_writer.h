#pragma once

#include <string>

#include "tools/pixpower/input/rgba_image.h"

namespace pixpower {

// An 8-bit RGBA PNG of `image`, as bytes; throws Failure (with no subject) when libpng
// cannot make it.
std::string encodePng(const RgbaImage& image);

// Writes an 8-bit RGBA PNG as a whole file; throws Failure naming the path when it cannot.
void writePng(const std::string& path, const RgbaImage& image);

}  // namespace pixpower
