#pragma once

#include <cstddef>
#include <string>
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

// The two ways a report says them to people: a table's cell, "1.20 % / 3.40 % / 5.60 %"
// (median / p95 / max, "-" for none), and a sentence's "median 1.20 %, p95 3.40 %, max 5.60 %".
std::string errorStatsCell(const ErrorStats& stats);
std::string errorStatsProse(const ErrorStats& stats);

}  // namespace pixpower
