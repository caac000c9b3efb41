// What every decoder must give for any input: an RGBA image of exactly the size it
// claims, or a Failure that says why there is none. Anything else ends the run.
#pragma once

#include <cstdlib>

#include "tools/pixpower/base/failure.h"
#include "tools/pixpower/input/rgba_image.h"

namespace zelolun::fuzz {

template <typename Decode>
void checkDecoded(Decode decode) {
    try {
        const pixpower::RgbaImage image = decode();
        if (image.rgba.size() != size_t{image.width} * image.height * 4) abort();
    } catch (const pixpower::Failure& failure) {
        if (failure.reason().empty()) abort();
    }
}

}  // namespace zelolun::fuzz
