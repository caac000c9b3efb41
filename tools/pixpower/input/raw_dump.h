#pragma once

#include <cstdint>
#include <vector>

#include "tools/pixpower/input/rgba_image.h"

namespace pixpower {

// The platform screencap tool's raw output: little-endian 32-bit width, height and pixel
// format, on newer versions a fourth word (colour space), then width × height pixels.
// The header's length is told from the file's size. RGBA_8888 (1) and RGBX_8888 (2) only.
// Throws Failure (with no subject) when the bytes are not such a dump.
RgbaImage decodeRawDump(const std::vector<uint8_t>& bytes);

}  // namespace pixpower
