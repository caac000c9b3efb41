#pragma once

#include <string>

#include "tools/pixpower/input/rgba_image.h"

namespace pixpower {

// Reads a PNG or a screencap dump from a file; throws Failure naming the file.
RgbaImage loadImage(const std::string& path);

}  // namespace pixpower
