/*
 * Sums a frame's converted pixels with the requested vector kernel where it can run, or else pair
 * by pair through the tables, to the same totals; single pixels follow the same chroma rule and
 * tables.
 */
#include "tools/pixpower/estimate/semi_planar_sums.h"

#include "tools/pixpower/estimate/semi_planar_rows.h"
#if defined(__SSE2__)
#include "tools/pixpower/estimate/semi_planar_lanes.h"
#endif

namespace pixpower {

#if defined(PIXPOWER_AVX2_KERNEL)
// In its own file, built for AVX2: called only where the processor has it.
void addSemiPlanarSumsAvx2(const SemiPlanarPlanes& planes, const RgbLookupTables& tables,
                           const std::vector<ChromaRow>& plan, uint64_t sums[3]);
#endif

void addSemiPlanarSums(const SemiPlanarPlanes& p, const RgbLookupTables& t, const std::vector<ChromaRow>& plan,
                       uint64_t sums[3], Yuv420Kernel kernel) {
    const Yuv420Kernel widest = availableYuv420Kernels().back();
    if (kernel == Yuv420Kernel::Widest) kernel = widest;
#if defined(__SSE2__)
    if (lanesHold(t)) {
        switch (kernel) {
#if defined(PIXPOWER_AVX2_KERNEL)
            case Yuv420Kernel::Lanes256:
                // Asking for 256-bit lanes where the widest available is narrower falls through to
                // the pair loop, not to Lanes128.
                if (widest == Yuv420Kernel::Lanes256) return addSemiPlanarSumsAvx2(p, t, plan, sums);
                break;
#endif
            case Yuv420Kernel::Lanes128: return sumSemiPlanarWith<Lanes128>(p, t, plan, sums);
            default: break;
        }
    }
#endif
    // Reached only when no kernel returned, with sums still untouched, so no pixel is added twice.
    for (size_t row = 0; row < plan.size(); ++row) {
        addPairs(p.y + ptrdiff_t(row) * p.yStride, rowChroma(p, plan[row]), p.vFirst, t, 0, p.width, sums);
    }
}

Rgb8 semiPlanarPixel(const SemiPlanarPlanes& p, const RgbLookupTables& t, const ChromaRow& c, int x, int row) {
    const RowChroma chroma = rowChroma(p, c);
    // Pixels 6 and 7 both give 6: NV12 then reads U at byte 6 and V at 7, NV21 the reverse.
    const int pair = x & ~1;
    return t.pixel(p.y[ptrdiff_t(row) * p.yStride + x], chroma.at(pair + (p.vFirst ? 1 : 0)),
                   chroma.at(pair + (p.vFirst ? 0 : 1)));
}

}  // namespace pixpower
