#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tools/pixpower/base/error_stats.h"
#include "tools/pixpower/sampling/sampling_trials.h"

namespace pixpower {

enum class Statistic { Median, P95, Max };

const char* statisticName(Statistic statistic);  // "median", "p95", "max"
std::optional<Statistic> statisticNamed(const std::string& name);  // nullopt for any other
double statisticOf(const ErrorStats& stats, Statistic statistic);

// A count chosen for an error budget, and how well it does.
struct CountChoice {
    int32_t samples = 0;
    bool met = false;   // it meets the target by the rule below
    // The rule's figure: the statistic at the count, or the one that three quarters of the
    // counts in its neighbourhood stay within, whichever is larger.
    double score = 0;
    bool margin = false;  // with chooseForTarget: it meets the target with the margin kept
};

// The neighbourhood the rule looks across: ±2 % of the count, at least ±2.
int32_t neighbourhood(int32_t samples);

// The rule that prefers robustly good counts to lucky ones: the smallest count whose
// statistic of the absolute error over `images` (positions into each trial's errors)
// meets `target` percent at the count and at three quarters or more of the counts tried
// within its neighbourhood (the count among them). The error is jagged in the count, so
// a good count among bad neighbours is likely luck; asking every neighbour to meet the
// target would refuse good counts for a few degenerate patterns nearby. When none meets
// it, the count whose score is smallest, not met.
// `trials.counts` must be the counts tried, ascending.
// With `eligible`, only the counts it admits are chosen (their neighbourhoods still hold
// every count tried).
CountChoice chooseCount(const SamplingTrials& trials, const std::vector<size_t>& images, double target,
                        Statistic statistic, const std::function<bool(int32_t)>& eligible = nullptr);

// The rule above in words, for the help and the reports.
std::string targetRuleText(const std::string& statistic);

// The share of the target plan --target chooses a count for: chosen on the images, a
// count measures less there than on other screens.
constexpr double kTargetMargin = 0.9;

// The same images' errors at one count, summarized.
ErrorStats errorsAt(const SamplingTrials& trials, int32_t samples, const std::vector<size_t>& images);

// Held out: the images split into `folds` folds (image i in fold i mod folds, in the order
// given), each fold's count chosen on the other folds by the same rule and measured on the
// fold, and the errors so measured summarized over every image.
struct HeldOut {
    int folds = 0;
    std::vector<CountChoice> chosen;  // one a fold
    ErrorStats errors{};
    std::vector<double> measured;  // each image's error so measured, fold by fold
};
// plan --target's rule: chooseCount among the counts `eligible` admits, for `margin` of
// the target (what is measured on the images chosen on runs lower than on other screens),
// or, where no count meets that, for the target itself (margin false).
struct TargetRule {
    double margin = 1;
    std::function<bool(int32_t)> eligible;
};
CountChoice chooseForTarget(const SamplingTrials& trials, const std::vector<size_t>& images, double target,
                            Statistic statistic, const TargetRule& rule);

HeldOut holdOut(const SamplingTrials& trials, int folds, double target, Statistic statistic,
                const TargetRule& rule = TargetRule{});

// The counts from 1 to `maxSamples` whose samples spread evenly for their size on a
// width × height screen, whatever it shows: those whose discrepancy (patternDiscrepancy)
// is in the better half of the counts within ±10 % of them (judged against at most 201 of
// those, evenly spread). Indexed by the count.
std::vector<bool> evenCounts(uint32_t width, uint32_t height, int32_t maxSamples);

// How loose a statistic of few images' errors is: its 5th and 95th percentiles over
// resamples of the images with replacement (a bootstrap, from a fixed seed so that a run
// repeats), NaN for no errors.
struct Interval {
    double low, high;
};
Interval bootstrapInterval(const std::vector<double>& errors, Statistic statistic, int resamples = 2000);

}  // namespace pixpower
