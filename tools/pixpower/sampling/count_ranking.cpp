/*
 * Orders candidate sample counts from best to worst by a chain of criteria, each consulted only
 * when the ones before it tie. Discrepancies have to be filled in before ranking, or that
 * criterion ties for all. The search for the best count near a given one builds its candidates
 * from the pattern alone, so with no measurements the spacing decides first.
 */
#include "tools/pixpower/sampling/count_ranking.h"

#include <algorithm>
#include <cmath>
#include <climits>
#include <cstdlib>

#include "tools/pixpower/sampling/pattern_discrepancy.h"

namespace pixpower {
namespace {

// Hundredths of the spacing: finer differences do not show in the error.
int64_t spacingGrade(const PatternCoverage& c) {
    // Larger spacing ranks first, so -1 puts an unmeasured one last; 0.934 becomes 93.
    return std::isnan(c.spacing) ? -1 : std::llround(c.spacing * 100);
}

// Ten-thousandths of the discrepancy; unmeasured ranks last.
int64_t discrepancyGrade(const Candidate& c) {
    return std::isnan(c.discrepancy) ? INT64_MAX : std::llround(c.discrepancy * 10000);
}

}  // namespace

void measureDiscrepancies(std::vector<Candidate>& candidates, uint32_t width, uint32_t height) {
    std::vector<int32_t> counts;
    for (const Candidate& c : candidates) counts.push_back(c.samples);
    const std::vector<double> d = patternDiscrepancies(width, height, counts);
    for (size_t i = 0; i < candidates.size(); ++i) candidates[i].discrepancy = d[i];
}

bool rankedBefore(const Candidate& a, const Candidate& b, int32_t near) {
    auto measuredGrade = [](const Candidate& c) {
        if (!c.measured || std::isnan(c.measured->whole.p95)) return int64_t{-1};
        return static_cast<int64_t>(std::llround(c.measured->whole.p95 * 100));
    };
    // Whole grades are compared rather than differences within a tolerance, which would not be
    // transitive and would break std::sort. A candidate without a measurement gets -1 and so comes
    // before measured ones; a list with none falls through to the spacing.
    const int64_t ma = measuredGrade(a), mb = measuredGrade(b);
    if (ma != mb) return ma < mb;
    const int64_t sa = spacingGrade(a.coverage), sb = spacingGrade(b.coverage);
    if (sa != sb) return sa > sb;
    const int64_t ga = discrepancyGrade(a), gb = discrepancyGrade(b);
    if (ga != gb) return ga < gb;
    const int64_t da = std::llabs(int64_t{a.samples} - near), db = std::llabs(int64_t{b.samples} - near);
    if (da != db) return da < db;
    return a.samples < b.samples;
}

std::pair<int32_t, int32_t> countsAround(int32_t near) {
    // 100 gives 75 to 125; 20 gives 10 to 30, by the floor of 10. The sums are in 64 bits so that
    // a count near the limit is clamped, not overflowed.
    const int64_t spread = std::max<int64_t>(near / 4, 10);
    return {static_cast<int32_t>(std::max<int64_t>(1, int64_t{near} - spread)),
            static_cast<int32_t>(std::min<int64_t>(INT32_MAX, int64_t{near} + spread))};
}

int32_t bestSpreadCount(uint32_t width, uint32_t height, int32_t near) {
    const std::pair<int32_t, int32_t> range = countsAround(near);
    std::optional<Candidate> best;
    std::vector<Candidate> candidates;
    for (int32_t n = range.first; n <= range.second; ++n) candidates.push_back(Candidate{n, describePattern(width, height, n, true), {}, 0});
    measureDiscrepancies(candidates, width, height);
    rank(candidates, near);
    return candidates.front().samples;
}

void rank(std::vector<Candidate>& candidates, int32_t near) {
    std::sort(candidates.begin(), candidates.end(),
              [near](const Candidate& a, const Candidate& b) { return rankedBefore(a, b, near); });
    for (size_t i = 0; i < candidates.size(); ++i) candidates[i].rank = i + 1;
}

}  // namespace pixpower
