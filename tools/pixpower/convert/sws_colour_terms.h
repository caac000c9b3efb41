#pragma once

#include <cstdint>

namespace pixpower {

// The 16.16 terms swscale derives from a matrix's coefficients and the range before either
// of its YUV to RGB converters uses them, at neutral brightness, contrast and saturation
// (1 << 16 each, which scale by exactly one): luma's gain and offset and the four chroma
// gains, green's negative.
struct SwsColourTerms {
    int64_t yGain, yOffset;
    int64_t vToRed, uToBlue, uToGreen, vToGreen;
};

SwsColourTerms swsColourTerms(int swsMatrix, bool fullRange);  // swsMatrix: an SWS_CS_* value

}  // namespace pixpower
