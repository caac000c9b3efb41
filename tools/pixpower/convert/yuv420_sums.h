#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tools/pixpower/convert/yuv420_arithmetic.h"

namespace pixpower {

// A row's luma and the chroma row it takes.
struct Yuv420Row {
    const uint8_t *y, *u, *v;
};

// 8-bit 4:2:0 planes: a row's chroma is row y / 2 of the chroma planes, a pixel's the
// sample at x / 2.
struct Yuv420Planes {
    const uint8_t* y;
    const uint8_t* u;
    const uint8_t* v;
    int yStride, uStride, vStride;
    int width;

    // Whether row `row` shows what row `otherRow` of `other` shows: its luma, and its
    // chroma unless the two share their chroma row.
    bool rowRepeats(int row, const Yuv420Planes& other, int otherRow) const;
    // Whether row `row` (from 1) shows what the row above it shows (an odd row shares its
    // chroma with it).
    bool rowRepeatsRowAbove(int row) const { return rowRepeats(row, *this, row - 1); }

    Yuv420Row rowAt(int row) const {
        return Yuv420Row{y + ptrdiff_t(row) * yStride, u + ptrdiff_t(row >> 1) * uStride, v + ptrdiff_t(row >> 1) * vStride};
    }

    Rgb8 pixel(const Yuv420Coefficients& c, int x, int row) const {
        const Yuv420Row r = rowAt(row);
        return yuvToRgb(c, r.y[x], r.u[x >> 1], r.v[x >> 1]);
    }
};

// How addYuv420Sums goes: the widest vectors this build and processor have, or one
// kernel by name (for comparing them; one that is not available goes one pixel at a time).
enum class Yuv420Kernel { Widest, OnePixel, Lanes128, Lanes256 };

std::vector<Yuv420Kernel> availableYuv420Kernels();  // narrowest first

// The frame summed before, of the same size and conversion, and each of its rows' sums:
// a row that shows what one of its rows showed, where the content came from or at its own
// place, takes that row's sums, and one that differs from it in a few steps of the pass,
// that row's sums less those steps as they were and plus those steps as they are. An
// encoder copies most of a scrolled or standing picture from the frame before bit for
// bit; the sums are integers, so they are the same to the last bit either way.
struct Yuv420Before {
    Yuv420Planes planes;
    int rows = 0;                       // rows [0, rows) have their sums
    const uint64_t* rowSums = nullptr;  // three a row
    int moved = 0;                      // how far its content moved down in this frame
};

// Adds the red, green and blue of every pixel of rows [first, first + rows), each
// converted as yuvToRgb converts it, to sums[0..2], without storing a converted pixel.
// With `repeatsAbove` (room for `rows`), whether each of those rows repeats the row above
// it, as rowRepeatsRowAbove tells (row 0 does not): the pass compares them anyway, and
// whoever reads the rows next need not compare them again. With `before`, rows are taken
// from it as Yuv420Before says; with `rowSums` (room for three a row), each row's sums.
void addYuv420Sums(const Yuv420Planes& planes, const Yuv420Coefficients& c, int first, int rows, uint64_t sums[3],
                   Yuv420Kernel kernel = Yuv420Kernel::Widest, uint8_t* repeatsAbove = nullptr,
                   const Yuv420Before* before = nullptr, uint64_t* rowSums = nullptr);

}  // namespace pixpower
