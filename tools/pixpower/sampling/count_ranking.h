#pragma once

#include <cstddef>
#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "tools/pixpower/sampling/pattern_coverage.h"
#include "tools/pixpower/sampling/sampling_trials.h"

namespace pixpower {

// A sample count plan ranks: where its samples fall, what it measures on the images (when
// there are images), and its place.
struct Candidate {
    int32_t samples;
    PatternCoverage coverage;
    std::optional<CountSummary> measured;
    size_t rank;  // 1 for the best
    double discrepancy = NAN;  // patternDiscrepancy, once measured
};

// Each candidate's discrepancy, on threads of their own (the work grows with the count).
void measureDiscrepancies(std::vector<Candidate>& candidates, uint32_t width, uint32_t height);

// Best first: with images, the smallest 95th percentile of the error they measure (in
// hundredths of a percent), then the most even spread (in hundredths of the spacing:
// finer differences do not show in the error), then the smallest discrepancy of the
// samples' rows and columns (in ten-thousandths; even rows and columns alone would put
// first samples that line up along a diagonal, which the spacing sees), then the count
// nearest `near`, then the smaller count.
bool rankedBefore(const Candidate& a, const Candidate& b, int32_t near);

// Sorts best first and numbers the places from 1.
void rank(std::vector<Candidate>& candidates, int32_t near);

// The counts plan ranks around `near`: ±25 % of it, at least ±10, from 1 and up to 2^31 − 1.
std::pair<int32_t, int32_t> countsAround(int32_t near);

// The count plan ranks first around `near` on the pattern alone, as `plan --size WxH
// --near N` shows it at the top.
int32_t bestSpreadCount(uint32_t width, uint32_t height, int32_t near);

}  // namespace pixpower
