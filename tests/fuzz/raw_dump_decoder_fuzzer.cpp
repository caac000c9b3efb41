// Any bytes through the screencap dump decoder.
#include <cstdlib>
#include <vector>

#include "tools/pixpower/raw_dump.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    const pixpower::DecodeResult r = pixpower::decodeRawDump(bytes);
    if (r.ok && r.image.rgba.size() != size_t{r.image.width} * r.image.height * 4) abort();
    if (!r.ok && r.error.empty()) abort();
    return 0;
}
