/*
 * Rescales the 16.16 terms of swsColourTerms to the 16-bit coefficients that yuvToRgb multiplies
 * by.
 */
#include "tools/pixpower/convert/yuv420_arithmetic.h"

#include "tools/pixpower/convert/sws_colour_terms.h"

namespace pixpower {
namespace {

// swscale's rounding of a 16.16 value to a 16-bit lane, clipped.
int16_t roundedToLane(int64_t f) {
    const int64_t r = (f + (1 << 15)) >> 16;
    if (r < -0x7fff) return -0x8000;
    if (r > 0x7fff) return 0x7fff;
    return static_cast<int16_t>(r);
}

}  // namespace

Yuv420Coefficients yuv420Coefficients(int swsMatrix, bool fullRange) {
    const SwsColourTerms t = swsColourTerms(swsMatrix, fullRange);
    Yuv420Coefficients c;
    // Limited-range luma's 76309 becomes 9539, or 1.164 * 8192. The sample's shift by 3 and this 1
    // << 13 cancel when highHalf drops 16 bits.
    c.yCoeff = roundedToLane(t.yGain * (1 << 13));
    c.vToRed = roundedToLane(t.vToRed * (1 << 13));
    c.uToBlue = roundedToLane(t.uToBlue * (1 << 13));
    c.vToGreen = roundedToLane(t.vToGreen * (1 << 13));
    c.uToGreen = roundedToLane(t.uToGreen * (1 << 13));
    // Scaled by 8 like the samples it is subtracted from: 16 becomes 128.
    c.yOffset = roundedToLane(t.yOffset * (1 << 3));
    return c;
}

}  // namespace pixpower
