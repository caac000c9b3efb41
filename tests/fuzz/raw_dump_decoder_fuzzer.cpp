// Any bytes through the screencap dump decoder.
#include <vector>

#include "tests/fuzz/decode_checks.h"
#include "tools/pixpower/input/raw_dump.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    zelolun::fuzz::checkDecoded([&] { return pixpower::decodeRawDump(bytes); });
    return 0;
}
