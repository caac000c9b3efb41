#pragma once

#include <cstdint>

#include "model/power_estimator.h"

namespace pixpower {

// Where the device's samples fall on a width × height screen.
struct PatternCoverage {
    zelolun::SamplePattern pattern;  // first index, step, count
    bool fallback;                   // the in-bounds pattern replaced the device's own
    uint32_t columns;                // distinct pixel columns the samples occupy
    uint32_t rows;                   // distinct pixel rows
    // Mean distance from each sample to its nearest other sample, over the ideal
    // spacing sqrt(width × height / count): near 1 for an even spread, small when the
    // samples bunch into a few columns. NaN with fewer than two samples, or unmeasured.
    double spacing;
};

// Below this many columns a report says that the samples miss most of the screen.
constexpr uint32_t kFewColumns = 20;

// True when the samples fall in fewer columns than kFewColumns, the screen's width and
// their own count would allow.
bool coversFewColumns(const PatternCoverage& coverage, uint32_t width);

// With measureSpacing false the nearest-neighbour pass is skipped (spacing is NaN).
PatternCoverage describePattern(uint32_t width, uint32_t height, int32_t samples,
                                bool measureSpacing);

}  // namespace pixpower
