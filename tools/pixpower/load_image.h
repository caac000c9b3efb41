#pragma once

#include <string>

#include "tools/pixpower/rgba_image.h"

namespace pixpower {

// Reads a PNG or a screencap dump from a file.
DecodeResult loadImage(const std::string& path);

}  // namespace pixpower
