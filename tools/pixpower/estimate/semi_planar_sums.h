#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tools/pixpower/estimate/rgb_lookup_tables.h"
#include "tools/pixpower/estimate/yuv420_sums.h"

namespace pixpower {

// Which chroma an output row of a semi-planar 4:2:0 frame takes: chroma row `first`, or the
// rounded mean of it and the next, sample by sample ((a + b + 1) >> 1).
struct ChromaRow {
    int first;
    bool meanWithNext;
    bool operator==(const ChromaRow& o) const { return first == o.first && meanWithNext == o.meanWithNext; }
};

// 8-bit 4:2:0 with one plane of interleaved chroma pairs: U then V (NV12), or V then U
// (NV21). Pixel x of a row takes pair x / 2 of its chroma.
struct SemiPlanarPlanes {
    const uint8_t* y;
    const uint8_t* chroma;
    int yStride, chromaStride;
    int width;
    bool vFirst;
};

// Adds the red, green and blue of every pixel of rows [0, plan.size()), each converted as
// `tables` convert it from the chroma `plan` gives its row, to sums[0..2], without storing
// a converted pixel. The planes' width must be even. `kernel` as for addYuv420Sums; the
// vector kernels compute the tables' entries, and where their lanes cannot hold the
// tables' numbers the sums go one pixel at a time.
void addSemiPlanarSums(const SemiPlanarPlanes& planes, const RgbLookupTables& tables,
                       const std::vector<ChromaRow>& plan, uint64_t sums[3], Yuv420Kernel kernel = Yuv420Kernel::Widest);

// One pixel, converted as addSemiPlanarSums converts it.
Rgb8 semiPlanarPixel(const SemiPlanarPlanes& planes, const RgbLookupTables& tables, const ChromaRow& chroma, int x,
                     int row);

}  // namespace pixpower
