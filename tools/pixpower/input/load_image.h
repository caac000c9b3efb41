#pragma once

#include <string>

#include "tools/pixpower/input/rgba_image.h"

namespace pixpower {

// Reads a PNG or a screencap dump from a file; throws Failure naming the file. With
// `kind`, also which it was: "png" or "screencap". `namedInFile`: the image is named by a
// row of another file, and is read only when it is a regular file (see readFileBytes).
RgbaImage loadImage(const std::string& path, std::string* kind = nullptr, bool namedInFile = false);

}  // namespace pixpower
