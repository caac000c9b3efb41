#pragma once

// The vector kernel of addSemiPlanarSums, compiled once per instruction set it is built
// for (internal linkage, as lanes.h says why). It computes the lookup tables' entries
// instead of looking them up: every step is exact integer arithmetic on the numbers the
// tables are built from, so each pixel is the tables' own.

#include <cstdint>

#include "tools/pixpower/estimate/lanes.h"
#include "tools/pixpower/estimate/semi_planar_rows.h"

namespace pixpower {
namespace {

// (s * gain) >> 16 in 16-bit lanes for s in [0, 256): the gain's whole steps times s, plus
// the high half of s times its fraction.
template <class L>
struct Gain {
    typename L::V whole, fraction;
    explicit Gain(int64_t gain)
        : whole(L::splat(static_cast<int16_t>(gain >> 16))),
          fraction(L::splat(static_cast<int16_t>(static_cast<uint16_t>(gain & 0xffff)))) {}
    typename L::V times(typename L::V s) const { return L::add(L::mulLow(s, whole), L::mulHighUnsigned(s, fraction)); }
};

// The ramp's entry i, for i in [0, kRampSize), before clamping to a byte: with
// rampStart + 0x8000 = high * 65536 + low and yGain = whole * 65536 + fraction,
// (rampStart + 0x8000 + i * yGain) >> 16 = high + whole * i + (i * fraction) >> 16, plus one
// where the low halves of i * fraction and `low` carry.
template <class L>
struct RampLanes {
    typename L::V high, whole, fraction, carryAbove, signBit;
    explicit RampLanes(const RgbLookupTables& t) {
        const int64_t start = t.rampStart + 0x8000;
        const int low = static_cast<int>(start & 0xffff);
        high = L::splat(static_cast<int16_t>(start >> 16));
        whole = L::splat(static_cast<int16_t>(t.yGain >> 16));
        fraction = L::splat(static_cast<int16_t>(static_cast<uint16_t>(t.yGain & 0xffff)));
        signBit = L::splat(static_cast<int16_t>(-0x8000));
        // A low half lo carries where lo >= 65536 - low, compared signed with the sign bits
        // flipped; where low is 0 nothing carries.
        carryAbove = L::splat(low == 0 ? int16_t{0x7fff} : static_cast<int16_t>((65535 - low) ^ 0x8000));
    }
    typename L::V at(typename L::V i) const {
        const typename L::V lowHalf = L::mulLow(i, fraction);
        const typename L::V carries = L::greater(L::xor_(lowHalf, signBit), carryAbove);  // -1 where it carries
        return L::sub(L::add(L::add(high, L::mulLow(i, whole)), L::mulHighUnsigned(i, fraction)), carries);
    }
};

// Whether the kernel's 16-bit lanes hold every value for these tables: small whole steps,
// bases and a start that fit (true of swscale's own matrices).
inline bool lanesHold(const RgbLookupTables& t) {
    auto small = [](int64_t v, int64_t limit) { return v >= -limit && v <= limit; };
    const int64_t start = t.rampStart + 0x8000;
    return t.withinRamp && t.yGain >= 0 && (t.yGain >> 16) <= 8 && small(start >> 16, 8192) &&
           small(t.vToRed >> 16, 8) && small(t.uToBlue >> 16, 8) && small(t.uToGreen >> 16, 8) &&
           small(t.vToGreen >> 16, 8) && small(t.redBase, 8192) && small(t.blueBase, 8192) && small(t.greenBase, 8192);
}

template <class L>
void sumSemiPlanarWith(const SemiPlanarPlanes& p, const RgbLookupTables& t, const std::vector<ChromaRow>& plan,
                       uint64_t sums[3]) {
    using V = typename L::V;
    const RampLanes<L> ramp(t);
    const Gain<L> red(t.vToRed), blue(t.uToBlue), greenU(t.uToGreen), greenV(t.vToGreen);
    const V redBase = L::splat(static_cast<int16_t>(t.redBase)), blueBase = L::splat(static_cast<int16_t>(t.blueBase)),
            greenBase = L::splat(static_cast<int16_t>(t.greenBase)), lowByte = L::splat(0xff);
    V totals[3] = {L::zero(), L::zero(), L::zero()};
    const int whole = p.width / L::kPixels * L::kPixels;
    for (size_t row = 0; row < plan.size(); ++row) {
        const RowChroma chroma = rowChroma(p, plan[row]);
        const uint8_t* luma = p.y + ptrdiff_t(row) * p.yStride;
        for (int x = 0; x < whole; x += L::kPixels) {
            // The mean of two chroma rows is the bytes' rounded mean, as in RowChroma.
            const V pairs = chroma.second == nullptr ? L::bytes(chroma.first + x)
                                                     : L::meanBytes(L::bytes(chroma.first + x), L::bytes(chroma.second + x));
            const V lowBytes = L::and_(pairs, lowByte), highBytes = L::highBytes(pairs);
            const V u = p.vFirst ? highBytes : lowBytes, v = p.vFirst ? lowBytes : highBytes;
            // Lane j holds pair j's offsets, and pixels 2j and 2j + 1's luma beside them.
            const V offsets[3] = {L::add(redBase, red.times(v)),
                                  L::add(L::add(greenBase, greenU.times(u)), greenV.times(v)),
                                  L::add(blueBase, blue.times(u))};
            const V y = L::bytes(luma + x), even = L::and_(y, lowByte), odd = L::highBytes(y);
            for (int k = 0; k < 3; ++k) {
                const V bytes = L::packBytes(ramp.at(L::add(offsets[k], even)), ramp.at(L::add(offsets[k], odd)));
                totals[k] = L::add64(totals[k], L::byteSums(bytes));
            }
        }
        addPairs(luma, chroma, p.vFirst, t, whole, p.width, sums);
    }
    for (int k = 0; k < 3; ++k) sums[k] += L::total(totals[k]);
}

}  // namespace
}  // namespace pixpower
