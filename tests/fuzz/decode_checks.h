// What every decoder must give for any input: an RGBA image of exactly the size it
// claims, or a reason there is none.
#pragma once

#include <cstdlib>

#include "tools/pixpower/input/rgba_image.h"

namespace zelolun::fuzz {

inline void checkDecodeResult(const pixpower::DecodeResult& r) {
    if (r.ok && r.image.rgba.size() != size_t{r.image.width} * r.image.height * 4) abort();
    if (!r.ok && r.error.empty()) abort();
}

}  // namespace zelolun::fuzz
