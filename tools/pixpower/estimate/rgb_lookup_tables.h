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

    Rgb8 pixel(uint8_t y, uint8_t u, uint8_t v) const {
        return Rgb8{ramp[red[v] + y], ramp[greenU[u] + greenV[v] + y], ramp[blue[u] + y]};
    }
};

// The tables swscale builds for `swsMatrix` (an SWS_CS_* value) and the range, at its
// neutral brightness, contrast and saturation.
RgbLookupTables rgbLookupTables(int swsMatrix, bool fullRange);

}  // namespace pixpower
