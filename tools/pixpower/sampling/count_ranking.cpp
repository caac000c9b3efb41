#include "tools/pixpower/sampling/count_ranking.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace pixpower {
namespace {

// Hundredths of the spacing: finer differences do not show in the error.
int64_t spacingGrade(const PatternCoverage& c) {
    return std::isnan(c.spacing) ? -1 : std::llround(c.spacing * 100);
}

}  // namespace

bool rankedBefore(const Candidate& a, const Candidate& b, int32_t near) {
    auto measuredGrade = [](const Candidate& c) {
        if (!c.measured || std::isnan(c.measured->whole.p95)) return int64_t{-1};
        return static_cast<int64_t>(std::llround(c.measured->whole.p95 * 100));
    };
    const int64_t ma = measuredGrade(a), mb = measuredGrade(b);
    if (ma != mb) return ma < mb;
    const int64_t sa = spacingGrade(a.coverage), sb = spacingGrade(b.coverage);
    if (sa != sb) return sa > sb;
    const int64_t da = std::llabs(int64_t{a.samples} - near), db = std::llabs(int64_t{b.samples} - near);
    if (da != db) return da < db;
    return a.samples < b.samples;
}

void rank(std::vector<Candidate>& candidates, int32_t near) {
    std::sort(candidates.begin(), candidates.end(),
              [near](const Candidate& a, const Candidate& b) { return rankedBefore(a, b, near); });
    for (size_t i = 0; i < candidates.size(); ++i) candidates[i].rank = i + 1;
}

}  // namespace pixpower
