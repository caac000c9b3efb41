/*
 * Reduces signed errors to a count, median, 95th percentile and maximum of their sizes, and words
 * the result for people. An empty result keeps its NaN figures, which the formatters show as "-".
 */
#include "tools/pixpower/base/error_stats.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "tools/pixpower/base/text_format.h"

namespace pixpower {

ErrorStats summarizeErrors(const std::vector<double>& signedPercents) {
    std::vector<double> v;
    v.reserve(signedPercents.size());
    for (double e : signedPercents) {
        if (!std::isnan(e)) v.push_back(std::fabs(e));
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    ErrorStats s{v.size(), nan, nan, nan};
    // Leaves here because v.back() and the indexing below need at least one value.
    if (v.empty()) return s;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    s.median = n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    // For n = 30, 0.95 × 30 = 28.5 rounds up to rank 29, which is index 28.
    const size_t rank = static_cast<size_t>(std::ceil(0.95 * static_cast<double>(n)));
    s.p95 = v[std::max<size_t>(rank, 1) - 1];
    s.max = v.back();
    return s;
}

std::string errorStatsCell(const ErrorStats& stats) {
    if (stats.count == 0) return "-";
    return percent(stats.median) + " / " + percent(stats.p95) + " / " + percent(stats.max);
}

std::string errorStatsProse(const ErrorStats& stats) {
    return "median " + percent(stats.median) + ", p95 " + percent(stats.p95) + ", max " + percent(stats.max);
}

}  // namespace pixpower
