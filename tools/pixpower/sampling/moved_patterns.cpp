/*
 * Evaluates the power model on sideways copies of one sampling pattern, each start chosen to keep
 * the samples on the image, and reduces their errors against the full scan to a median.
 */
#include "tools/pixpower/sampling/moved_patterns.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "model/power_estimator.h"

namespace pixpower {

double movedPatternError(const RgbaImage& image, int level, const zelolun::PixPowerParams& params, double fullScan) {
    const uint64_t pixels = uint64_t{image.width} * image.height;
    const zelolun::SamplePattern pattern = zelolun::pixPowerSamplePattern(pixels, params.sampling);
    if (pattern.count == 0 || image.width == 0 || fullScan == 0) return NAN;
    const uint64_t last = pattern.first + uint64_t{pattern.step} * (pattern.count - 1);
    std::vector<double> errors;
    for (int k = 1; k <= kMovedPatterns; ++k) {
        // Dividing by one more than the number of offsets keeps each shift under a full row: 63 to
        // 1016 at width 1080.
        const uint64_t shift = uint64_t{image.width} * k / (kMovedPatterns + 1);
        // Right by `shift` within the first sample's row, else left by the rest of the width;
        // a row up where the last sample would pass the screen's end.
        const uint64_t column = pattern.first % image.width;
        uint64_t first = pattern.first + shift;
        if (column + shift >= image.width) {
            // At width 1080, column 500 with shift 635 lands on column 55 of the same row.
            first -= image.width;
        } else if (last + shift >= pixels) {
            // A start in the top row has no row above it, so this offset is dropped and the median
            // rests on fewer errors.
            if (first < image.width) continue;
            first -= image.width;
        }
        uint64_t sums[3] = {0, 0, 0};
        for (uint64_t i = 0, at = first; i < pattern.count; ++i, at += pattern.step) {
            for (int c = 0; c < 3; ++c) sums[c] += image.rgba[at * 4 + c];
        }
        const zelolun::ChannelAverages averages{static_cast<uint32_t>(sums[0] / pattern.count),
                                                static_cast<uint32_t>(sums[1] / pattern.count),
                                                static_cast<uint32_t>(sums[2] / pattern.count)};
        const double sampled = zelolun::evaluatePixPowerModel(averages, static_cast<uint8_t>(level), params);
        errors.push_back(std::fabs(sampled - fullScan) / std::fabs(fullScan) * 100);
    }
    if (errors.empty()) return NAN;
    std::sort(errors.begin(), errors.end());
    const size_t n = errors.size();
    // All 16 offsets average errors[7] and errors[8]; 15 give errors[7].
    return n % 2 == 1 ? errors[n / 2] : (errors[n / 2 - 1] + errors[n / 2]) / 2;
}

}  // namespace pixpower
