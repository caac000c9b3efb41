// Built with AVX2 enabled; addYuv420Sums and addSemiPlanarSums call these only where the
// processor has AVX2.
#include "tools/pixpower/estimate/semi_planar_lanes.h"
#include "tools/pixpower/estimate/yuv420_lanes.h"

namespace pixpower {

void addYuv420SumsAvx2(const Yuv420Planes& planes, const Yuv420Coefficients& c, int first, int rows,
                       uint64_t sums[3]);

void addYuv420SumsAvx2(const Yuv420Planes& planes, const Yuv420Coefficients& c, int first, int rows,
                       uint64_t sums[3]) {
    // Lanes256 picks the 256-bit instantiation, which therefore belongs in this AVX2 build.
    sumRowsWith<Lanes256>(planes, c, first, rows, sums);
}

void addSemiPlanarSumsAvx2(const SemiPlanarPlanes& planes, const RgbLookupTables& tables,
                           const std::vector<ChromaRow>& plan, uint64_t sums[3]);

void addSemiPlanarSumsAvx2(const SemiPlanarPlanes& planes, const RgbLookupTables& tables,
                           const std::vector<ChromaRow>& plan, uint64_t sums[3]) {
    // The kernel narrows the tables' bases and gains to 16 bits without testing them, so
    // lanesHold(tables) must be true before this call. Pixels past the last full vector go through
    // addPairs, which needs an even width.
    sumSemiPlanarWith<Lanes256>(planes, tables, plan, sums);
}

}  // namespace pixpower
