#pragma once

// The vector kernel of addYuv420Sums, compiled once per instruction set it is built for:
// everything here has internal linkage, so that a translation unit built for wider
// vectors never lends its copy to one that runs on any processor.

#include <cstdint>
#include <cstring>

#include "tools/pixpower/convert/lanes.h"
#include "tools/pixpower/convert/yuv420_sums.h"

namespace pixpower {
namespace {

// The terms of one step's chroma samples, for the one or two rows that share them.
template <class L>
struct ChromaTerms {
    typename L::V red, green, blue;
};

template <class L>
ChromaTerms<L> chromaTerms(typename L::V u, typename L::V v, const Yuv420Coefficients& c) {
    const typename L::V offset = L::splat(Yuv420Coefficients::kChromaOffset);
    u = L::subSaturated(L::shiftLeft3(u), offset);
    v = L::subSaturated(L::shiftLeft3(v), offset);
    return ChromaTerms<L>{L::mulHigh(v, L::splat(c.vToRed)),
                          L::addSaturated(L::mulHigh(u, L::splat(c.uToGreen)), L::mulHigh(v, L::splat(c.vToGreen))),
                          L::mulHigh(u, L::splat(c.uToBlue))};
}

// One step of one row, in the lanes and the order of operations of swscale's own vector
// converter: even and odd luma apart, each beside its chroma sample's terms; `keep`
// masks the packed bytes (even pixels, then odd ones) that lie inside the row.
template <class L, bool kMasked>
void addStep(typename L::V y, const ChromaTerms<L>& t, const Yuv420Coefficients& c, typename L::V keep,
             typename L::V totals[3]) {
    const typename L::V yOffset = L::splat(c.yOffset), yCoeff = L::splat(c.yCoeff);
    const typename L::V even = L::mulHigh(L::sub(L::evenBytesTimes8(y), yOffset), yCoeff);
    const typename L::V odd = L::mulHigh(L::sub(L::oddBytesTimes8(y), yOffset), yCoeff);
    const typename L::V* terms[3] = {&t.red, &t.green, &t.blue};
    for (int k = 0; k < 3; ++k) {
        const typename L::V bytes = L::packBytes(L::addSaturated(*terms[k], even), L::addSaturated(*terms[k], odd));
        totals[k] = L::add64(totals[k], L::byteSums(kMasked ? L::and_(bytes, keep) : bytes));
    }
}

// The sums of one or both of two rows that share their chroma (kFirst, kSecond: which),
// each row's own, in lanes: whole steps in L's, the last few pixels in Lanes128's.
template <class L, bool kFirst, bool kSecond>
void addRowsOwn(const Yuv420Planes& p, const Yuv420Coefficients& c, int row, int whole, Lanes128::V tailKeep,
                typename L::V own[2][3], Lanes128::V tailOwn[2][3]) {
    const uint8_t* y0 = p.y + ptrdiff_t(row) * p.yStride;
    const uint8_t* y1 = y0 + p.yStride;
    const uint8_t* u = p.u + ptrdiff_t(row >> 1) * p.uStride;
    const uint8_t* v = p.v + ptrdiff_t(row >> 1) * p.vStride;
    typename L::V first[3] = {L::zero(), L::zero(), L::zero()}, second[3] = {L::zero(), L::zero(), L::zero()};
    for (int x = 0; x < whole; x += L::kPixels) {
        const ChromaTerms<L> t = chromaTerms<L>(L::chroma(u + x / 2), L::chroma(v + x / 2), c);
        if (kFirst) addStep<L, false>(L::luma(y0 + x), t, c, L::zero(), first);
        if (kSecond) addStep<L, false>(L::luma(y1 + x), t, c, L::zero(), second);
    }
    Lanes128::V tailFirst[3] = {Lanes128::zero(), Lanes128::zero(), Lanes128::zero()};
    Lanes128::V tailSecond[3] = {Lanes128::zero(), Lanes128::zero(), Lanes128::zero()};
    for (int x = whole; x < p.width; x += 16) {
        const int n = p.width - x < 16 ? p.width - x : 16;
        uint8_t uPad[16] = {}, vPad[16] = {}, yPad[16] = {};
        memcpy(uPad, u + x / 2, size_t(n + 1) / 2);
        memcpy(vPad, v + x / 2, size_t(n + 1) / 2);
        const ChromaTerms<Lanes128> t = chromaTerms<Lanes128>(Lanes128::chroma(uPad), Lanes128::chroma(vPad), c);
        // A wider kernel may leave whole 16s before the partial step.
        const Lanes128::V keep = n == 16 ? Lanes128::splat(-1) : tailKeep;
        if (kFirst) {
            memcpy(yPad, y0 + x, size_t(n));
            addStep<Lanes128, true>(Lanes128::luma(yPad), t, c, keep, tailFirst);
        }
        if (kSecond) {
            memcpy(yPad, y1 + x, size_t(n));
            addStep<Lanes128, true>(Lanes128::luma(yPad), t, c, keep, tailSecond);
        }
    }
    for (int k = 0; k < 3; ++k) {
        own[0][k] = first[k], own[1][k] = second[k];
        tailOwn[0][k] = tailFirst[k], tailOwn[1][k] = tailSecond[k];
    }
}

// The rows [first, first + rows): two rows that share their chroma at a time, whole steps
// in L's lanes, then the last few pixels of each row in one masked 128-bit step from
// copies padded with zeros. A row that repeats the one before it (an app's flat rows) adds
// that row's sums without being read again: the sums are integers, the same either way.
// Where asked, what the compares found goes into `repeatsAbove`, as addYuv420Sums says.
template <class L>
void sumRowsWith(const Yuv420Planes& p, const Yuv420Coefficients& c, int first, int rows, uint64_t sums[3],
                 uint8_t* repeatsAbove) {
    const int whole = p.width / L::kPixels * L::kPixels;
    // The last, partial step's pixels: pixel 2i at byte i, pixel 2i + 1 at byte 8 + i.
    const int partial = p.width % 16;
    uint8_t keepBytes[16] = {};
    for (int i = 0; i < 8; ++i) {
        keepBytes[i] = 2 * i < partial ? 0xff : 0;
        keepBytes[8 + i] = 2 * i + 1 < partial ? 0xff : 0;
    }
    const Lanes128::V tailKeep = Lanes128::luma(keepBytes);
    // The totals so far, and the row before's own (a repeated row adds them again), in lanes.
    typename L::V totals[3] = {L::zero(), L::zero(), L::zero()}, before[3] = {L::zero(), L::zero(), L::zero()};
    Lanes128::V tailTotals[3] = {Lanes128::zero(), Lanes128::zero(), Lanes128::zero()},
                tailBefore[3] = {Lanes128::zero(), Lanes128::zero(), Lanes128::zero()};
    for (int row = first; row < first + rows;) {
        const int shared = (row % 2 == 0 && row + 1 < first + rows) ? 2 : 1;
        const bool repeats[2] = {row > first && p.rowRepeatsRowAbove(row), shared == 2 && p.rowRepeatsRowAbove(row + 1)};
        if (repeatsAbove != nullptr) {
            // The span's first row has no sums before it to add again, but may repeat a row above.
            repeatsAbove[row - first] = row == first ? row > 0 && p.rowRepeatsRowAbove(row) : repeats[0];
            if (shared == 2) repeatsAbove[row + 1 - first] = repeats[1];
        }
        typename L::V own[2][3];
        Lanes128::V tailOwn[2][3];
        const bool sumFirst = !repeats[0], sumSecond = shared == 2 && !repeats[1];
        if (sumFirst && sumSecond) {
            addRowsOwn<L, true, true>(p, c, row, whole, tailKeep, own, tailOwn);
        } else if (sumFirst) {
            addRowsOwn<L, true, false>(p, c, row, whole, tailKeep, own, tailOwn);
        } else if (sumSecond) {
            addRowsOwn<L, false, true>(p, c, row, whole, tailKeep, own, tailOwn);
        }
        for (int r = 0; r < shared; ++r) {
            for (int k = 0; k < 3; ++k) {
                if (!repeats[r]) before[k] = own[r][k], tailBefore[k] = tailOwn[r][k];
                totals[k] = L::add64(totals[k], before[k]);
                tailTotals[k] = Lanes128::add64(tailTotals[k], tailBefore[k]);
            }
        }
        row += shared;
    }
    for (int k = 0; k < 3; ++k) sums[k] += L::total(totals[k]) + Lanes128::total(tailTotals[k]);
}

}  // namespace
}  // namespace pixpower
