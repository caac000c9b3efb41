/*
 * Paints a magenta square on a copy of the image around each pixel that the sample pattern picks,
 * leaving the input as it was.
 */
#include "tools/pixpower/output/sample_marks.h"

#include <algorithm>

#include "model/power_estimator.h"

namespace pixpower {

RgbaImage markSamples(const RgbaImage& image, const zelolun::PixPowerParams& params) {
    RgbaImage marked = image;
    const uint64_t pixels = uint64_t{image.width} * image.height;
    const zelolun::SamplePattern pattern = zelolun::pixPowerSamplePattern(pixels, params.sampling);
    // The mark grows with the width: 1080 pixels give a radius of 3, a 7 by 7 square, and below
    // 720 it stays at 1.
    const int64_t radius = std::max<int64_t>(1, image.width / 360);
    for (uint32_t k = 0; k < pattern.count; ++k) {
        // The index counts pixels row by row, so at width 1080 index 2500 is column 340 of row 2.
        const uint64_t index = pattern.first + uint64_t{k} * pattern.step;
        const int64_t cx = static_cast<int64_t>(index % image.width);
        const int64_t cy = static_cast<int64_t>(index / image.width);
        for (int64_t y = std::max<int64_t>(0, cy - radius);
             y <= std::min<int64_t>(image.height - 1, cy + radius); ++y) {
            for (int64_t x = std::max<int64_t>(0, cx - radius);
                 x <= std::min<int64_t>(image.width - 1, cx + radius); ++x) {
                uint8_t* p = &marked.rgba[(static_cast<size_t>(y) * image.width + x) * 4];
                p[0] = 255;
                p[1] = 0;
                p[2] = 255;
                p[3] = 255;
            }
        }
    }
    return marked;
}

}  // namespace pixpower
