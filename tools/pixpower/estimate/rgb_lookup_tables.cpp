#include "tools/pixpower/estimate/rgb_lookup_tables.h"

#include <algorithm>

#include "tools/pixpower/estimate/sws_colour_terms.h"

namespace pixpower {
namespace {

// swscale keeps 512 entries of headroom before the ramp's useful part, and starts a
// channel's tables where a chroma of zero lands: 384 ramp steps in for full range, 326 for
// limited.
constexpr int64_t kHeadroom = 512;

// A chroma gain divided by luma's, in 16.16, rounded as swscale rounds it (to zero).
int64_t perLumaStep(int64_t gain, int64_t yGain) { return ((gain * (1 << 16)) + 0x8000) / std::max<int64_t>(yGain, 1); }

// The offset into the ramp for chroma value `s` with gain `inc`: the headroom's
// correction, then the gain's whole steps (shifts of negative values floor, as in swscale).
int32_t chromaOffset(int64_t inc, int s) { return static_cast<int32_t>(-(inc >> 9) + ((s * inc) >> 16)); }

template <size_t N>
std::pair<int32_t, int32_t> bounds(const int32_t (&offsets)[N]) {
    const auto mm = std::minmax_element(offsets, offsets + N);
    return {*mm.first, *mm.second};
}

}  // namespace

RgbLookupTables rgbLookupTables(int swsMatrix, bool fullRange) {
    const SwsColourTerms t = swsColourTerms(swsMatrix, fullRange);
    RgbLookupTables tables{};
    const int64_t start = -(int64_t{384} << 16) - kHeadroom * t.yGain - t.yOffset;
    for (int i = 0; i < RgbLookupTables::kRampSize; ++i) {
        const int64_t value = (start + i * t.yGain + 0x8000) >> 16;
        tables.ramp[i] = static_cast<uint8_t>(std::clamp<int64_t>(value, 0, 255));
    }
    const int32_t lumaStart = static_cast<int32_t>((fullRange ? 384 : 326) + kHeadroom);
    const int64_t vr = perLumaStep(t.vToRed, t.yGain), ub = perLumaStep(t.uToBlue, t.yGain),
                  ug = perLumaStep(t.uToGreen, t.yGain), vg = perLumaStep(t.vToGreen, t.yGain);
    for (int s = 0; s < 256; ++s) {
        tables.red[s] = lumaStart + chromaOffset(vr, s);
        tables.blue[s] = lumaStart + chromaOffset(ub, s);
        tables.greenU[s] = lumaStart + chromaOffset(ug, s);
        tables.greenV[s] = chromaOffset(vg, s);
    }
    tables.rampStart = start;
    tables.yGain = t.yGain;
    tables.redBase = lumaStart + chromaOffset(vr, 0);
    tables.blueBase = lumaStart + chromaOffset(ub, 0);
    tables.greenBase = lumaStart + chromaOffset(ug, 0) + chromaOffset(vg, 0);
    tables.vToRed = vr;
    tables.uToBlue = ub;
    tables.uToGreen = ug;
    tables.vToGreen = vg;
    const auto r = bounds(tables.red), b = bounds(tables.blue), gu = bounds(tables.greenU), gv = bounds(tables.greenV);
    const int32_t lowest = std::min({r.first, b.first, gu.first + gv.first});
    const int32_t highest = std::max({r.second, b.second, gu.second + gv.second}) + 255;
    tables.withinRamp = lowest >= 0 && highest < RgbLookupTables::kRampSize;
    return tables;
}

}  // namespace pixpower
