/*
 * Turns a swscale coefficient table and a range flag into 16.16 luma and chroma terms, adjusting
 * either luma or chroma for the range.
 */
#include "tools/pixpower/convert/sws_colour_terms.h"

extern "C" {
#include <libswscale/swscale.h>
}

namespace pixpower {

SwsColourTerms swsColourTerms(int swsMatrix, bool fullRange) {
    const int* table = sws_getCoefficients(swsMatrix);
    SwsColourTerms t{1 << 16, 0, table[0], table[1], -int64_t{table[2]}, -int64_t{table[3]}};
    if (!fullRange) {
        // 65536 * 255 / 219 gives 76309, which stretches luma 16..235 to 0..255.
        t.yGain = (t.yGain * 255) / 219;
        t.yOffset = 16 << 16;
    } else {
        // Full-range chroma spans 255 steps where limited spans 224.
        t.vToRed = (t.vToRed * 224) / 255;
        t.uToBlue = (t.uToBlue * 224) / 255;
        t.uToGreen = (t.uToGreen * 224) / 255;
        t.vToGreen = (t.vToGreen * 224) / 255;
    }
    return t;
}

}  // namespace pixpower
