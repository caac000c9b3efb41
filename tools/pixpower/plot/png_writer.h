#pragma once

#include <string>

#include "tools/pixpower/input/rgba_image.h"

namespace pixpower {

// How hard a PNG is compressed: as small as libpng makes it (what is handed to people), or
// quickly (larger, and quicker to read back: for pictures made to be read again, as test
// screens are).
enum class PngCompression { Small, Quick };

// An 8-bit RGBA PNG of `image`, as bytes; throws Failure (with no subject) when libpng
// cannot make it.
std::string encodePng(const RgbaImage& image, PngCompression compression = PngCompression::Small);

// Writes an 8-bit RGBA PNG as a whole file; throws Failure naming the path when it cannot.
void writePng(const std::string& path, const RgbaImage& image, PngCompression compression = PngCompression::Small);

}  // namespace pixpower
