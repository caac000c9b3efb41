#pragma once

#include <cstdint>

#include "tools/pixpower/estimate/yuv420_arithmetic.h"

namespace pixpower {

// The arithmetic of swscale's table-driven output of 8-bit YUV to 32-bit RGB, the one its
// general scaler takes (for semi-planar 4:2:0 among others): a ramp of luma values clamped
// to a byte, into which each channel looks up at an offset its chroma gives. Red's offset
// comes from V, blue's from U, green's from both.
struct RgbLookupTables {
    static constexpr int kRampSize = 2048;
    uint8_t ramp[kRampSize];
    int32_t red[256], blue[256], greenU[256], greenV[256];
    // Whether every offset plus every luma value stays within the ramp; where not (which
    // swscale's own matrices never give), the tables are not to be used.
    bool withinRamp;
    // What the tables are built from, for kernels that compute entries rather than look
    // them up: ramp[i] = clamp((rampStart + i * yGain + 0x8000) >> 16, 0, 255); red[v] =
    // redBase + ((v * vToRed) >> 16), blue[u] likewise, greenU[u] + greenV[v] = greenBase +
    // ((u * uToGreen) >> 16) + ((v * vToGreen) >> 16). Gains in 16.16 per ramp step.
    int64_t rampStart, yGain;
    int32_t redBase, blueBase, greenBase;
    int64_t vToRed, uToBlue, uToGreen, vToGreen;

    Rgb8 pixel(uint8_t y, uint8_t u, uint8_t v) const {
        return Rgb8{ramp[red[v] + y], ramp[greenU[u] + greenV[v] + y], ramp[blue[u] + y]};
    }
};

// The tables swscale builds for `swsMatrix` (an SWS_CS_* value) and the range, at its
// neutral brightness, contrast and saturation.
RgbLookupTables rgbLookupTables(int swsMatrix, bool fullRange);

}  // namespace pixpower
