#pragma once

#include <cstdint>
#include <cstring>

#include "tools/pixpower/convert/yuv420_sums.h"

namespace pixpower {

inline uint64_t load64(const uint8_t* p) {
    uint64_t w;
    memcpy(&w, p, 8);
    return w;
}

// Whether the sixteen pixels from `luma` (and the chroma from `u` and `v` they take) have
// the bytes of those from `lumaB`. Inlined: it is asked of most blocks of a frame.
__attribute__((always_inline)) inline bool sameBlock(const uint8_t* luma, const uint8_t* u, const uint8_t* v,
                                                     const uint8_t* lumaB, const uint8_t* uB, const uint8_t* vB) {
    return load64(luma) == load64(lumaB) && load64(luma + 8) == load64(lumaB + 8) && load64(u) == load64(uB) &&
           load64(v) == load64(vB);
}

// How many rows the content of `before` has moved down in `now` (up where negative), two
// frames of one size: what most of a few blocks not of one colour, each looked for along
// its column, say. False where none of them is found (a new picture, or one colour).
bool contentMoved(const Yuv420Planes& before, const Yuv420Planes& now, int height, int* moved);

}  // namespace pixpower
