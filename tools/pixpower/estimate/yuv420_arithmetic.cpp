/*
 * Turns swscale's matrix entries for a colour space and range into 16-bit fixed-point
 * coefficients: the gains start in 16.16, are adjusted for the range, then scaled and rounded into
 * lanes.
 */
#include "tools/pixpower/estimate/yuv420_arithmetic.h"

extern "C" {
#include <libswscale/swscale.h>
}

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
    const int* table = sws_getCoefficients(swsMatrix);
    int64_t vr = table[0], ub = table[1], ug = -table[2], vg = -table[3];
    int64_t cy = 1 << 16, oy = 0;
    if (!fullRange) {
        // Limited-range luma spans 219 steps above 16, so the gain is 65536 * 255 / 219 = 76309,
        // which yCoeff holds as 76309 / 8, rounded to 9539.
        cy = (cy * 255) / 219;
        oy = 16 << 16;
    } else {
        vr = (vr * 224) / 255;
        ub = (ub * 224) / 255;
        ug = (ug * 224) / 255;
        vg = (vg * 224) / 255;
    }
    // Neutral contrast and saturation (1 << 16 each) scale by exactly one.
    Yuv420Coefficients c;
    c.yCoeff = roundedToLane(cy * (1 << 13));
    c.vToRed = roundedToLane(vr * (1 << 13));
    c.uToBlue = roundedToLane(ub * (1 << 13));
    c.vToGreen = roundedToLane(vg * (1 << 13));
    c.uToGreen = roundedToLane(ug * (1 << 13));
    // Three fraction bits here: an offset of 16 becomes 128.
    c.yOffset = roundedToLane(oy * (1 << 3));
    return c;
}

}  // namespace pixpower
