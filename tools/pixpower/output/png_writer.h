#pragma once

#include <string>

#include "tools/pixpower/input/rgba_image.h"

namespace pixpower {

// Writes an 8-bit RGBA PNG; throws Failure naming the path when it cannot.
void writePng(const std::string& path, const RgbaImage& image);

}  // namespace pixpower
