/*
 * Picks how many samples to take so that the error measured on a set of images stays within a
 * budget, and gauges how far that pick can be relied on. The tried counts are scanned by their
 * summarized error, first against a stricter budget where a margin is asked for; the held-out
 * check repeats that choice on part of the images and measures it on the rest. The trials are only
 * read, and image positions must be valid in each trial's errors.
 */
#include "tools/pixpower/sampling/count_choice.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "tools/pixpower/sampling/pattern_discrepancy.h"

#include "tools/pixpower/base/names.h"

namespace pixpower {

namespace {

const Named<Statistic> kStatisticNames[] = {
    {Statistic::Median, "median"}, {Statistic::P95, "p95"}, {Statistic::Max, "max"}};

}  // namespace

const char* statisticName(Statistic statistic) { return nameOf(kStatisticNames, statistic); }

std::optional<Statistic> statisticNamed(const std::string& name) { return valueNamed(kStatisticNames, name); }

double statisticOf(const ErrorStats& stats, Statistic statistic) {
    switch (statistic) {
        case Statistic::Median: return stats.median;
        case Statistic::Max: return stats.max;
        case Statistic::P95: break;
    }
    return stats.p95;
}

// Whole division, so the floor of 2 holds up to 149 samples; 1000 samples give 20.
int32_t neighbourhood(int32_t samples) { return std::max<int32_t>(2, samples / 50); }

ErrorStats errorsAt(const SamplingTrials& trials, int32_t samples, const std::vector<size_t>& images) {
    for (const CountTrial& t : trials.counts) {
        if (t.samples != samples) continue;
        std::vector<double> errors;
        for (size_t i : images) errors.push_back(t.errorPercent[i]);
        return summarizeErrors(errors);
    }
    return summarizeErrors({});
}

CountChoice chooseCount(const SamplingTrials& trials, const std::vector<size_t>& images, double target,
                        Statistic statistic, const std::function<bool(int32_t)>& eligible) {
    const size_t n = trials.counts.size();
    std::vector<double> figure(n);
    for (size_t c = 0; c < n; ++c) {
        std::vector<double> errors;
        for (size_t i : images) errors.push_back(trials.counts[c].errorPercent[i]);
        const double f = statisticOf(summarizeErrors(errors), statistic);
        // A NaN compares false with everything and would upset nth_element and the tests against
        // the target; as infinity it counts as a miss.
        figure[c] = std::isnan(f) ? std::numeric_limits<double>::infinity() : f;
    }
    CountChoice best;
    best.score = std::numeric_limits<double>::infinity();
    // Both ends only move forward, since the counts ascend and samples ± w never falls as samples
    // grows. Counts skipped as ineligible still enter the windows of the others.
    size_t low = 0, high = 0;  // the neighbourhood of count c: [low, high)
    for (size_t c = 0; c < n; ++c) {
        const int32_t samples = trials.counts[c].samples, w = neighbourhood(samples);
        if (eligible && !eligible(samples)) continue;
        while (trials.counts[low].samples < samples - w) ++low;
        while (high < n && trials.counts[high].samples <= samples + w) ++high;
        // The figure that the count and three quarters of its neighbourhood stay within.
        std::vector<double> around(figure.begin() + static_cast<std::ptrdiff_t>(low),
                                   figure.begin() + static_cast<std::ptrdiff_t>(high));
        // Three quarters rounded up: 5 counts around give 4, and 1 gives 1. The count itself is in
        // its window, so kept is at least 1.
        const size_t kept = (3 * around.size() + 3) / 4;
        std::nth_element(around.begin(), around.begin() + static_cast<std::ptrdiff_t>(kept - 1), around.end());
        const double score = std::max(figure[c], around[kept - 1]);
        if (score <= target) return CountChoice{samples, true, score};
        // Strictly less, so a tie keeps the smaller count. If no count is eligible, or each score
        // is infinite, the result stays at 0 samples with an infinite score.
        if (score < best.score) best = CountChoice{samples, false, score};
    }
    return best;
}

CountChoice chooseForTarget(const SamplingTrials& trials, const std::vector<size_t>& images, double target,
                            Statistic statistic, const TargetRule& rule) {
    // With margin 0.9 and a target of 5 %, 4.5 % is tried first, and 5 % only if no count meets
    // that. A margin of 1 or more skips this pass, and the flag then says just whether the target
    // was met.
    if (rule.margin < 1) {
        CountChoice kept = chooseCount(trials, images, target * rule.margin, statistic, rule.eligible);
        if (kept.met) {
            kept.margin = true;
            return kept;
        }
    }
    CountChoice plain = chooseCount(trials, images, target, statistic, rule.eligible);
    plain.margin = rule.margin >= 1 && plain.met;
    return plain;
}

HeldOut holdOut(const SamplingTrials& trials, int folds, double target, Statistic statistic,
                const TargetRule& rule) {
    HeldOut held;
    held.folds = folds;
    const size_t images = trials.files.size();
    std::vector<double> measured;
    for (int f = 0; f < folds; ++f) {
        std::vector<size_t> train, test;
        // With 7 images in 3 folds, fold 0 tests images 0, 3 and 6 and trains on 1, 2, 4 and 5.
        // `measured` then runs 0, 3, 6, 1, 4, 2, 5, not in image order.
        for (size_t i = 0; i < images; ++i) (static_cast<int>(i % folds) == f ? test : train).push_back(i);
        const CountChoice choice = chooseForTarget(trials, train, target, statistic, rule);
        held.chosen.push_back(choice);
        for (const CountTrial& t : trials.counts) {
            if (t.samples != choice.samples) continue;
            for (size_t i : test) measured.push_back(t.errorPercent[i]);
        }
    }
    held.errors = summarizeErrors(measured);
    held.measured = measured;
    return held;
}

std::vector<bool> evenCounts(uint32_t width, uint32_t height, int32_t maxSamples) {
    std::vector<int32_t> counts;  // 0 first, so that d is indexed by the count
    for (int32_t n = 0; n <= maxSamples; ++n) counts.push_back(n);
    const std::vector<double> d = patternDiscrepancies(width, height, counts);
    std::vector<bool> even(d.size(), false);
    for (int32_t n = 1; n <= maxSamples; ++n) {
        // For n = 5000, where maxSamples allows, the window is 4500 to 5500 and the stride 5, so
        // 201 counts are judged. Below 10 the window is n alone, which nothing beats, so n is even
        // unless its discrepancy is NaN.
        const int32_t low = std::max(1, n - n / 10), high = std::min(maxSamples, n + n / 10);
        const int32_t stride = std::max(1, (high - low) / 200);
        int better = 0, judged = 0;
        for (int32_t m = low; m <= high; m += stride, ++judged) better += d[m] < d[n];
        even[n] = !std::isnan(d[n]) && better < judged * 0.5;
    }
    return even;
}

Interval bootstrapInterval(const std::vector<double>& errors, Statistic statistic, int resamples) {
    if (errors.empty()) return Interval{NAN, NAN};
    std::mt19937 random(20261225);
    std::uniform_int_distribution<size_t> pick(0, errors.size() - 1);
    std::vector<double> figures, sample(errors.size());
    for (int b = 0; b < resamples; ++b) {
        for (double& e : sample) e = errors[pick(random)];
        figures.push_back(statisticOf(summarizeErrors(sample), statistic));
    }
    std::sort(figures.begin(), figures.end());
    // Nearest rank: of 2000 figures, the 5th percentile is index 100 (99.95 rounded) and the 95th
    // index 1899 (1899.05 rounded). It needs at least one resample.
    auto at = [&](double q) { return figures[static_cast<size_t>(q * (figures.size() - 1) + 0.5)]; };
    return Interval{at(0.05), at(0.95)};
}

// Only the margin comes from its constant, 0.9 giving 90. The ±10 %, the ±2 % and the three
// quarters are fixed text that has to follow evenCounts, neighbourhood and chooseCount when those
// change.
std::string targetRuleText(const std::string& statistic) {
    return "the smallest count whose samples spread evenly for their size (a discrepancy of their rows and "
           "columns in the better half of the counts within ±10 %) and whose " + statistic +
           " error meets " + std::to_string(static_cast<int>(kTargetMargin * 100 + 0.5)) +
           " % of the target (else the target itself) at it and at three quarters or more of "
           "the counts within ±2 % of it (at least ±2), so that a count that is good by luck among bad "
           "neighbours, or on one kind of screen but not another, is not taken";
}

}  // namespace pixpower
