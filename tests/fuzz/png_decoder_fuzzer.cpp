// Any bytes through the PNG decoder: either an RGBA image of the size it claims, or an error.
#include <cstdlib>
#include <vector>

#include "tools/pixpower/png_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    const pixpower::DecodeResult r = pixpower::decodePng(bytes);
    if (r.ok && r.image.rgba.size() != size_t{r.image.width} * r.image.height * 4) abort();
    if (!r.ok && r.error.empty()) abort();
    return 0;
}
