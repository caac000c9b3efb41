#include "tools/pixpower/plot/sample_marks.h"

#include <algorithm>

#include "model/power_estimator.h"

namespace pixpower {

namespace {

// A square of `colour` centred on (cx, cy), clipped to the image.
void square(RgbaImage& image, int64_t cx, int64_t cy, int64_t radius, const uint8_t colour[3]) {
    for (int64_t y = std::max<int64_t>(0, cy - radius); y <= std::min<int64_t>(image.height - 1, cy + radius); ++y) {
        for (int64_t x = std::max<int64_t>(0, cx - radius); x <= std::min<int64_t>(image.width - 1, cx + radius); ++x) {
            uint8_t* p = &image.rgba[(static_cast<size_t>(y) * image.width + x) * 4];
            p[0] = colour[0];
            p[1] = colour[1];
            p[2] = colour[2];
            p[3] = 255;
        }
    }
}

}  // namespace

RgbaImage markSamples(const RgbaImage& image, const zelolun::PixPowerParams& params) {
    RgbaImage marked = image;
    const uint64_t pixels = uint64_t{image.width} * image.height;
    const zelolun::SamplePattern pattern = zelolun::pixPowerSamplePattern(pixels, params.sampling);
    const int64_t radius = std::max<int64_t>(1, image.width / 360);
    // A white ring, a black one inside it and magenta at the heart: one of them stands out
    // on any background.
    const uint8_t white[3] = {255, 255, 255}, black[3] = {0, 0, 0}, magenta[3] = {255, 0, 255};
    for (const uint8_t* colour : {white, black, magenta}) {
        const int64_t r = colour == white ? radius + 2 : colour == black ? radius + 1 : radius;
        for (uint32_t k = 0; k < pattern.count; ++k) {
            const uint64_t index = pattern.first + uint64_t{k} * pattern.step;
            square(marked, static_cast<int64_t>(index % image.width), static_cast<int64_t>(index / image.width), r, colour);
        }
    }
    return marked;
}

}  // namespace pixpower
