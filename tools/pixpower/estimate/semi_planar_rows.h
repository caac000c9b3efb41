#pragma once

// A semi-planar row's pixels summed one chroma pair at a time through the lookup tables:
// the whole row where no vector kernel runs, the last few pixels where one does. Internal
// linkage, so that a translation unit built for wider vectors keeps its own copy.

#include <cstdint>

#include "tools/pixpower/estimate/semi_planar_sums.h"

namespace pixpower {
namespace {

// The chroma of a row: row `first`, or the rounded mean of it and `second` where given.
struct RowChroma {
    const uint8_t* first;
    const uint8_t* second;  // or null
    uint8_t at(int i) const {
        return second == nullptr ? first[i] : static_cast<uint8_t>((first[i] + second[i] + 1) >> 1);
    }
};

inline RowChroma rowChroma(const SemiPlanarPlanes& p, const ChromaRow& c) {
    const uint8_t* first = p.chroma + ptrdiff_t(c.first) * p.chromaStride;
    return RowChroma{first, c.meanWithNext ? first + p.chromaStride : nullptr};
}

// Adds pixels [from, to) of a row (`from` and `to` even) to sums[0..2].
inline void addPairs(const uint8_t* luma, const RowChroma& chroma, bool vFirst, const RgbLookupTables& t, int from,
                     int to, uint64_t sums[3]) {
    const int uAt = vFirst ? 1 : 0, vAt = 1 - uAt;
    uint64_t r = 0, g = 0, b = 0;
    for (int x = from; x < to; x += 2) {
        const uint8_t u = chroma.at(x + uAt), v = chroma.at(x + vAt);
        // Each channel's ramp from where its chroma puts it; the two pixels' luma index it.
        const uint8_t* red = t.ramp + t.red[v];
        const uint8_t* green = t.ramp + t.greenU[u] + t.greenV[v];
        const uint8_t* blue = t.ramp + t.blue[u];
        const uint8_t y0 = luma[x], y1 = luma[x + 1];
        r += unsigned{red[y0]} + red[y1];
        g += unsigned{green[y0]} + green[y1];
        b += unsigned{blue[y0]} + blue[y1];
    }
    sums[0] += r;
    sums[1] += g;
    sums[2] += b;
}

}  // namespace
}  // namespace pixpower
