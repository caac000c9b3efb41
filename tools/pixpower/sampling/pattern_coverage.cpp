/*
 * Describes where a given number of samples lands on a screen: the pattern, the columns and rows
 * it touches and, on request, how evenly it spreads. An empty pattern or a zero width returns
 * early, with no columns or rows and the spacing NaN.
 */
#include "tools/pixpower/sampling/pattern_coverage.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "tools/pixpower/sampling/neighbour_search.h"
#include "tools/pixpower/sampling/sample_lattice.h"

namespace pixpower {

bool coversFewColumns(const PatternCoverage& c, uint32_t width) {
    // The limit drops to what is possible: 12 samples in 12 columns are not few, though 12 is
    // below kFewColumns.
    return c.columns < std::min({kFewColumns, width, c.pattern.count});
}

PatternCoverage describePattern(uint32_t width, uint32_t height, int32_t samples,
                                bool measureSpacing) {
    PatternCoverage c{};
    const uint64_t pixels = uint64_t{width} * height;
    c.pattern = zelolun::pixPowerSamplePattern(pixels, samples);
    c.fallback = zelolun::pixPowerSampleFallback(pixels, samples);
    c.spacing = std::numeric_limits<double>::quiet_NaN();
    if (c.pattern.count == 0 || width == 0) return c;
    c.columns = sampleColumns(width, c.pattern);
    c.rows = sampleRows(width, c.pattern);
    if (measureSpacing && c.pattern.count >= 2) {
        // The lattice method may give no value; the search then stands in, so `mean` is set when
        // it is read below.
        std::optional<double> mean = latticeMeanNearestNeighbour(width, height, c.pattern);
        if (!mean) mean = searchedMeanNearestNeighbour(width, height, c.pattern);
        const double ideal = std::sqrt(static_cast<double>(pixels) / c.pattern.count);
        c.spacing = *mean / ideal;
    }
    return c;
}

}  // namespace pixpower
