// Any bytes through the PNG decoder: either an RGBA image of the size it claims, or an error.
#include <vector>

#include "tests/fuzz/decode_checks.h"
#include "tools/pixpower/input/png_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    zelolun::fuzz::checkDecoded([&] { return pixpower::decodePng(bytes); });
    return 0;
}
