#include "tools/pixpower/estimate/semi_planar_sums.h"

namespace pixpower {
namespace {

const uint8_t* chromaRow(const SemiPlanarPlanes& p, int row) { return p.chroma + ptrdiff_t(row) * p.chromaStride; }

}  // namespace

void addSemiPlanarSums(const SemiPlanarPlanes& p, const RgbLookupTables& t, const std::vector<ChromaRow>& plan,
                       uint64_t sums[3]) {
    const int uAt = p.vFirst ? 1 : 0, vAt = 1 - uAt;
    std::vector<uint8_t> mean(size_t(p.width));
    for (size_t row = 0; row < plan.size(); ++row) {
        const uint8_t* chroma = chromaRow(p, plan[row].first);
        if (plan[row].meanWithNext) {
            const uint8_t* next = chromaRow(p, plan[row].first + 1);
            for (int i = 0; i < p.width; ++i) mean[size_t(i)] = static_cast<uint8_t>((chroma[i] + next[i] + 1) >> 1);
            chroma = mean.data();
        }
        const uint8_t* luma = p.y + ptrdiff_t(row) * p.yStride;
        uint64_t r = 0, g = 0, b = 0;
        for (int x = 0; x < p.width; x += 2) {
            const uint8_t u = chroma[x + uAt], v = chroma[x + vAt];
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
}

Rgb8 semiPlanarPixel(const SemiPlanarPlanes& p, const RgbLookupTables& t, const ChromaRow& c, int x, int row) {
    const int pair = x & ~1;
    const uint8_t* chroma = chromaRow(p, c.first);
    uint8_t u = chroma[pair + (p.vFirst ? 1 : 0)], v = chroma[pair + (p.vFirst ? 0 : 1)];
    if (c.meanWithNext) {
        const uint8_t* next = chromaRow(p, c.first + 1);
        u = static_cast<uint8_t>((u + next[pair + (p.vFirst ? 1 : 0)] + 1) >> 1);
        v = static_cast<uint8_t>((v + next[pair + (p.vFirst ? 0 : 1)] + 1) >> 1);
    }
    return t.pixel(p.y[ptrdiff_t(row) * p.yStride + x], u, v);
}

}  // namespace pixpower
