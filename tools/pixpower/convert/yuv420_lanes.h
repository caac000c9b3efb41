#pragma once

// The vector kernel of addYuv420Sums, compiled once per instruction set it is built for:
// everything here has internal linkage, so that a translation unit built for wider
// vectors never lends its copy to one that runs on any processor.

#include <cstdint>
#include <algorithm>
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

// The last few pixels of a row from x on, in one masked 128-bit step from copies padded
// with zeros, into tail.
inline void addTail(const Yuv420Planes& p, const Yuv420Coefficients& c, const Yuv420Row& r, int x, Lanes128::V tailKeep,
                    Lanes128::V tail[3]) {
    for (; x < p.width; x += 16) {
        const int n = p.width - x < 16 ? p.width - x : 16;
        uint8_t uPad[16] = {}, vPad[16] = {}, yPad[16] = {};
        memcpy(uPad, r.u + x / 2, size_t(n + 1) / 2);
        memcpy(vPad, r.v + x / 2, size_t(n + 1) / 2);
        memcpy(yPad, r.y + x, size_t(n));
        const ChromaTerms<Lanes128> t = chromaTerms<Lanes128>(Lanes128::chroma(uPad), Lanes128::chroma(vPad), c);
        // A wider kernel may leave whole 16s before the partial step.
        addStep<Lanes128, true>(Lanes128::luma(yPad), t, c, n == 16 ? Lanes128::splat(-1) : tailKeep, tail);
    }
}

// The sums of one or both of two rows that share their chroma (kFirst, kSecond: which),
// each row's own, into own[0] and own[1] (only the rows summed): whole steps in L's lanes,
// the last few pixels as addTail adds them.
template <class L, bool kFirst, bool kSecond>
void addRowsOwn(const Yuv420Planes& p, const Yuv420Coefficients& c, int row, int whole, Lanes128::V tailKeep,
                uint64_t own[2][3]) {
    const Yuv420Row r0 = p.rowAt(row), r1 = kSecond ? p.rowAt(row + 1) : r0;
    typename L::V first[3] = {L::zero(), L::zero(), L::zero()}, second[3] = {L::zero(), L::zero(), L::zero()};
    for (int x = 0; x < whole; x += L::kPixels) {
        const ChromaTerms<L> t = chromaTerms<L>(L::chroma(r0.u + x / 2), L::chroma(r0.v + x / 2), c);
        if (kFirst) addStep<L, false>(L::luma(r0.y + x), t, c, L::zero(), first);
        if (kSecond) addStep<L, false>(L::luma(r1.y + x), t, c, L::zero(), second);
    }
    Lanes128::V tailFirst[3] = {Lanes128::zero(), Lanes128::zero(), Lanes128::zero()};
    Lanes128::V tailSecond[3] = {Lanes128::zero(), Lanes128::zero(), Lanes128::zero()};
    if (kFirst) addTail(p, c, r0, whole, tailKeep, tailFirst);
    if (kSecond) addTail(p, c, r1, whole, tailKeep, tailSecond);
    for (int k = 0; k < 3; ++k) {
        if (kFirst) own[0][k] = L::total(first[k]) + Lanes128::total(tailFirst[k]);
        if (kSecond) own[1][k] = L::total(second[k]) + Lanes128::total(tailSecond[k]);
    }
}

// At most this many steps a row are compared with a row before (wider rows are converted).
constexpr int kMaxStepsAgainst = 512;

// Row `row`'s sums from row `rowB` of the frame before, where at most half its steps (the
// last few pixels counting as one) differ from that row's: that row's sums, less those
// steps as they were there, plus those steps as they are here. False where more differ,
// which cost less converted once.
template <class L>
bool sumsAgainst(const Yuv420Planes& p, const Yuv420Coefficients& c, int row, const Yuv420Before& before, int rowB,
                 int whole, Lanes128::V tailKeep, uint64_t out[3]) {
    const Yuv420Row now = p.rowAt(row), then = before.planes.rowAt(rowB);
    const int steps = whole / L::kPixels;
    const int most = (steps + 1) / 2;
    // A bit for each step that differs, 64 steps a word, counted a word at a time.
    uint64_t differ[kMaxStepsAgainst / 64];
    int count = 0;
    for (int w = 0; w * 64 < steps && count <= most; ++w) {
        const int end = steps - w * 64 < 64 ? steps : w * 64 + 64;
        uint64_t bits = 0;
        for (int i = w * 64; i < end; ++i) {
            const int x = i * L::kPixels;
            bits |= uint64_t(L::differs(now.y + x, then.y + x, now.u + x / 2, then.u + x / 2, now.v + x / 2, then.v + x / 2))
                    << (i - w * 64);
        }
        differ[w] = bits;
        count += __builtin_popcountll(bits);
    }
    const size_t tailChroma = size_t(p.width + 1) / 2 - size_t(whole / 2);
    const bool tailDiffers = whole < p.width && (memcmp(now.y + whole, then.y + whole, size_t(p.width - whole)) != 0 ||
                                                 memcmp(now.u + whole / 2, then.u + whole / 2, tailChroma) != 0 ||
                                                 memcmp(now.v + whole / 2, then.v + whole / 2, tailChroma) != 0);
    count += tailDiffers;
    if (count > most) return false;
    typename L::V plus[3] = {L::zero(), L::zero(), L::zero()}, minus[3] = {L::zero(), L::zero(), L::zero()};
    for (int w = 0; w * 64 < steps; ++w) {
        for (uint64_t bits = differ[w]; bits != 0; bits &= bits - 1) {
            const int x = (w * 64 + __builtin_ctzll(bits)) * L::kPixels;
            addStep<L, false>(L::luma(now.y + x), chromaTerms<L>(L::chroma(now.u + x / 2), L::chroma(now.v + x / 2), c), c,
                              L::zero(), plus);
            addStep<L, false>(L::luma(then.y + x), chromaTerms<L>(L::chroma(then.u + x / 2), L::chroma(then.v + x / 2), c),
                              c, L::zero(), minus);
        }
    }
    Lanes128::V tailPlus[3] = {Lanes128::zero(), Lanes128::zero(), Lanes128::zero()};
    Lanes128::V tailMinus[3] = {Lanes128::zero(), Lanes128::zero(), Lanes128::zero()};
    if (tailDiffers) {
        addTail(p, c, now, whole, tailKeep, tailPlus);
        addTail(before.planes, c, then, whole, tailKeep, tailMinus);
    }
    // Unsigned sums wrap, and the row's own sums are what is left: exact.
    for (int k = 0; k < 3; ++k) {
        out[k] = before.rowSums[3 * size_t(rowB) + k] + L::total(plus[k]) + Lanes128::total(tailPlus[k]) -
                 L::total(minus[k]) - Lanes128::total(tailMinus[k]);
    }
    return true;
}

// Row `row`'s sums from the frame before, as Yuv420Before says: from the row its content
// came from, else the row at its own place; false where neither will do.
template <class L>
bool sumsFromBefore(const Yuv420Planes& p, const Yuv420Coefficients& c, int row, const Yuv420Before& before, int whole,
                    Lanes128::V tailKeep, uint64_t out[3]) {
    if (before.planes.width != p.width || whole / L::kPixels > kMaxStepsAgainst) return false;
    const int from = row - before.moved;
    if (from >= 0 && from < before.rows && sumsAgainst<L>(p, c, row, before, from, whole, tailKeep, out)) return true;
    return before.moved != 0 && row < before.rows && sumsAgainst<L>(p, c, row, before, row, whole, tailKeep, out);
}

// The rows [first, first + rows): two rows that share their chroma at a time, whole steps
// in L's lanes, then the last few pixels of each row in one masked 128-bit step from
// copies padded with zeros. A row that repeats the one before it (an app's flat rows) adds
// that row's sums without being read again, and with `before` a row is taken from the frame
// before where it can be: the sums are integers, the same either way. Where asked, what
// the compares found goes into `repeatsAbove`, and each row's sums into `rowSums`, as
// addYuv420Sums says.
template <class L>
void sumRowsWith(const Yuv420Planes& p, const Yuv420Coefficients& c, int first, int rows, uint64_t sums[3],
                 uint8_t* repeatsAbove, const Yuv420Before* before, uint64_t* rowSums) {
    const int whole = p.width / L::kPixels * L::kPixels;
    // The last, partial step's pixels: pixel 2i at byte i, pixel 2i + 1 at byte 8 + i.
    const int partial = p.width % 16;
    uint8_t keepBytes[16] = {};
    for (int i = 0; i < 8; ++i) {
        keepBytes[i] = 2 * i < partial ? 0xff : 0;
        keepBytes[8 + i] = 2 * i + 1 < partial ? 0xff : 0;
    }
    const Lanes128::V tailKeep = Lanes128::luma(keepBytes);
    uint64_t above[3] = {0, 0, 0};  // the row before's sums, which a repeated row adds again
    for (int row = first; row < first + rows;) {
        const int shared = (row % 2 == 0 && row + 1 < first + rows) ? 2 : 1;
        const bool repeats[2] = {row > first && p.rowRepeatsRowAbove(row), shared == 2 && p.rowRepeatsRowAbove(row + 1)};
        if (repeatsAbove != nullptr) {
            // The span's first row has no sums before it to add again, but may repeat a row above.
            repeatsAbove[row - first] = row == first ? row > 0 && p.rowRepeatsRowAbove(row) : repeats[0];
            if (shared == 2) repeatsAbove[row + 1 - first] = repeats[1];
        }
        uint64_t own[2][3];
        bool known[2] = {repeats[0], shared < 2 || repeats[1]};
        for (int r = 0; r < shared && before != nullptr; ++r) {
            if (!known[r]) known[r] = sumsFromBefore<L>(p, c, row + r, *before, whole, tailKeep, own[r]);
        }
        if (!known[0] && !known[1]) {
            addRowsOwn<L, true, true>(p, c, row, whole, tailKeep, own);
        } else if (!known[0]) {
            addRowsOwn<L, true, false>(p, c, row, whole, tailKeep, own);
        } else if (!known[1]) {
            addRowsOwn<L, false, true>(p, c, row, whole, tailKeep, own);
        }
        for (int r = 0; r < shared; ++r) {
            if (repeats[r]) std::copy(above, above + 3, own[r]);
            std::copy(own[r], own[r] + 3, above);
            for (int k = 0; k < 3; ++k) sums[k] += own[r][k];
            if (rowSums != nullptr) std::copy(own[r], own[r] + 3, rowSums + 3 * size_t(row + r - first));
        }
        row += shared;
    }
}

}  // namespace
}  // namespace pixpower
