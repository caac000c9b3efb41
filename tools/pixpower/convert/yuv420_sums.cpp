/*
 * Sums the red, green and blue of 4:2:0 rows with the kernel the caller names or the widest
 * available. The vector kernels run sumRowsWith; the scalar loop converts each pixel and also
 * serves when the named kernel is not available. Both find repeated rows through rowRepeats, which
 * compares source samples rather than converted colours.
 */
#include "tools/pixpower/convert/yuv420_sums.h"

#include <cstring>

#if defined(__SSE2__)
#include "tools/pixpower/convert/yuv420_lanes.h"
#endif

namespace pixpower {

#if defined(PIXPOWER_AVX2_KERNEL)
// In its own file, built for AVX2: called only where the processor has it.
void addYuv420SumsAvx2(const Yuv420Planes& planes, const Yuv420Coefficients& c, int first, int rows,
                       uint64_t sums[3], uint8_t* repeatsAbove, const Yuv420Before* before, uint64_t* rowSums);
#endif

namespace {

// Whether n bytes are the same, the first eight looked at before calling memcmp: rows of
// a photograph seldom begin alike.
bool sameBytes(const uint8_t* a, const uint8_t* b, size_t n) {
    if (n >= 8) {
        // Copying into integers reads the eight bytes at any alignment.
        uint64_t wa, wb;
        memcpy(&wa, a, 8);
        memcpy(&wb, b, 8);
        if (wa != wb) return false;
    }
    return memcmp(a, b, n) == 0;
}

// Every row converted: the frame before is of use only to the vector kernels.
void addOnePixelAtATime(const Yuv420Planes& p, const Yuv420Coefficients& c, int first, int rows, uint64_t sums[3],
                        uint8_t* repeatsAbove, uint64_t* rowSums) {
    for (int row = first; row < first + rows; ++row) {
        // Row 0 is ruled out first, since its compare would read before the plane. For a later
        // span the row above lies outside [first, first + rows) and must still be readable.
        if (repeatsAbove != nullptr) repeatsAbove[row - first] = row > 0 && p.rowRepeatsRowAbove(row);
        uint64_t own[3] = {0, 0, 0};
        for (int x = 0; x < p.width; ++x) {
            const Rgb8 px = p.pixel(c, x, row);
            own[0] += px.r;
            own[1] += px.g;
            own[2] += px.b;
        }
        // The totals are added to what sums already holds, so the caller zeroes it, while rowSums
        // receives this row's own values.
        for (int k = 0; k < 3; ++k) sums[k] += own[k];
        if (rowSums != nullptr) memcpy(rowSums + 3 * size_t(row - first), own, sizeof own);
    }
}

bool hasAvx2() {
#if defined(PIXPOWER_AVX2_KERNEL)
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
#else
    return false;
#endif
}

}  // namespace

bool Yuv420Planes::rowRepeats(int row, const Yuv420Planes& other, int otherRow) const {
    if (!sameBytes(y + ptrdiff_t(row) * yStride, other.y + ptrdiff_t(otherRow) * other.yStride, size_t(width))) return false;
    // Rows 4 and 5 both take chroma row 2, so equal luma settles it. The plane pointers must match
    // too, as the same row number in another frame is other data.
    if (other.u == u && other.v == v && (row >> 1) == (otherRow >> 1)) return true;  // the same chroma row
    // Rounded up, so an odd width keeps its last pixel's sample: width 5 has 3.
    const size_t chroma = size_t(width + 1) / 2;
    return sameBytes(u + ptrdiff_t(row >> 1) * uStride, other.u + ptrdiff_t(otherRow >> 1) * other.uStride, chroma) &&
           sameBytes(v + ptrdiff_t(row >> 1) * vStride, other.v + ptrdiff_t(otherRow >> 1) * other.vStride, chroma);
}

std::vector<Yuv420Kernel> availableYuv420Kernels() {
    std::vector<Yuv420Kernel> kernels{Yuv420Kernel::OnePixel};
#if defined(__SSE2__)
    kernels.push_back(Yuv420Kernel::Lanes128);
#endif
    // Stays last, because addYuv420Sums takes the back of this list as the widest.
    if (hasAvx2()) kernels.push_back(Yuv420Kernel::Lanes256);
    return kernels;
}

void addYuv420Sums(const Yuv420Planes& planes, const Yuv420Coefficients& c, int first, int rows, uint64_t sums[3],
                   Yuv420Kernel kernel, uint8_t* repeatsAbove, const Yuv420Before* before, uint64_t* rowSums) {
    if (kernel == Yuv420Kernel::Widest) kernel = availableYuv420Kernels().back();
    switch (kernel) {
#if defined(PIXPOWER_AVX2_KERNEL)
        case Yuv420Kernel::Lanes256:
            // A caller can name this kernel on a processor without AVX2, where its instructions
            // would fault; the break then leads to the scalar loop.
            if (hasAvx2()) return addYuv420SumsAvx2(planes, c, first, rows, sums, repeatsAbove, before, rowSums);
            break;
#endif
#if defined(__SSE2__)
        case Yuv420Kernel::Lanes128:
            return sumRowsWith<Lanes128>(planes, c, first, rows, sums, repeatsAbove, before, rowSums);
#endif
        default: break;
    }
    (void)before;
    addOnePixelAtATime(planes, c, first, rows, sums, repeatsAbove, rowSums);
}

}  // namespace pixpower
