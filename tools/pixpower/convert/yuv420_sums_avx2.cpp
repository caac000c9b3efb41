// Built with AVX2 enabled; addYuv420Sums calls this only where the
// processor has AVX2.
#include "tools/pixpower/convert/yuv420_lanes.h"

namespace pixpower {

void addYuv420SumsAvx2(const Yuv420Planes& planes, const Yuv420Coefficients& c, int first, int rows,
                       uint64_t sums[3], uint8_t* repeatsAbove, const Yuv420Before* before, uint64_t* rowSums);

void addYuv420SumsAvx2(const Yuv420Planes& planes, const Yuv420Coefficients& c, int first, int rows,
                       uint64_t sums[3], uint8_t* repeatsAbove, const Yuv420Before* before, uint64_t* rowSums) {
    sumRowsWith<Lanes256>(planes, c, first, rows, sums, repeatsAbove, before, rowSums);
}

}  // namespace pixpower
