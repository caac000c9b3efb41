#pragma once

#include <cstdint>

#include "tools/pixpower/input/rgba_image.h"

namespace pixpower {

// The fixed-point arithmetic of swscale's fast converter from 8-bit 4:2:0 planes to RGB
// (the one it takes for unscaled planar frames of an even number of rows): 16-bit lanes,
// each sample shifted left by 3 and offset, multiplied keeping the high 16 bits, added
// with saturation and clamped to a byte. Chroma is the nearest sample, no interpolation.
struct Yuv420Coefficients {
    int16_t yOffset = 0, yCoeff = 0;
    int16_t vToRed = 0, uToBlue = 0, uToGreen = 0, vToGreen = 0;
    static constexpr int16_t kChromaOffset = 0x400;  // 128 << 3
    bool operator==(const Yuv420Coefficients& o) const {
        return yOffset == o.yOffset && yCoeff == o.yCoeff && vToRed == o.vToRed && uToBlue == o.uToBlue &&
               uToGreen == o.uToGreen && vToGreen == o.vToGreen;
    }
};

// The coefficients swscale derives for `swsMatrix` (an SWS_CS_* value) and the range, at
// its neutral brightness, contrast and saturation.
Yuv420Coefficients yuv420Coefficients(int swsMatrix, bool fullRange);

inline int16_t saturated16(int32_t v) { return static_cast<int16_t>(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }
inline int16_t highHalf(int16_t a, int16_t b) { return static_cast<int16_t>((int32_t{a} * b) >> 16); }
inline uint8_t clampedByte(int16_t v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

// A luma or chroma sample's term, as the converter computes it once for each.
inline int16_t lumaTerm(const Yuv420Coefficients& c, uint8_t y) {
    return highHalf(static_cast<int16_t>((y << 3) - c.yOffset), c.yCoeff);
}
inline int16_t chromaSample(uint8_t s) { return saturated16((s << 3) - Yuv420Coefficients::kChromaOffset); }

// A chroma pair's terms, once for the pixels that share it, and a pixel from its luma
// term and them.
struct ChromaPairTerms {
    int16_t red, green, blue;
};
inline ChromaPairTerms chromaPairTerms(const Yuv420Coefficients& c, uint8_t u, uint8_t v) {
    const int16_t us = chromaSample(u), vs = chromaSample(v);
    return ChromaPairTerms{highHalf(vs, c.vToRed), saturated16(highHalf(us, c.uToGreen) + highHalf(vs, c.vToGreen)),
                           highHalf(us, c.uToBlue)};
}
inline Rgb8 rgbOfTerms(int16_t luma, const ChromaPairTerms& t) {
    return Rgb8{clampedByte(saturated16(luma + t.red)), clampedByte(saturated16(luma + t.green)),
                clampedByte(saturated16(luma + t.blue))};
}

inline Rgb8 yuvToRgb(const Yuv420Coefficients& c, uint8_t y, uint8_t u, uint8_t v) {
    return rgbOfTerms(lumaTerm(c, y), chromaPairTerms(c, u, v));
}

}  // namespace pixpower
