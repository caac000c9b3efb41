#pragma once

#include <cstddef>
#include <vector>

namespace pixpower {

// Median, 95th percentile and maximum of the absolute values, NaN ones left out. The
// median of an even count is the mean of the middle two; the 95th percentile is the
// nearest rank, the ceil(0.95 × N)-th smallest. All NaN when nothing is left.
struct ErrorStats {
    size_t count;
    double median;
    double p95;
    double max;
};

ErrorStats summarizeErrors(const std::vector<double>& signedPercents);

}  // namespace pixpower
