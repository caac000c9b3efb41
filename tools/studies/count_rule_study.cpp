// Which rule for plan --target holds across kinds of screens: each rule chooses a count on
// one folder of screens and is measured on another kind, both ways, at one screen size.
//   count_rule_study WxH KIND-A-DIR KIND-B-DIR [MAX-SAMPLES]
// Prints, for the targets 2 % and 1.5 % (95th percentile), each rule's count and what it
// measures on the kind it did not see. Not part of the tool; how its rule was chosen.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tools/pixpower/base/failure.h"
#include "tools/pixpower/estimate/calibration_in_force.h"
#include "tools/pixpower/sampling/count_choice.h"
#include "tools/pixpower/sampling/pattern_coverage.h"
#include "tools/pixpower/sampling/pattern_discrepancy.h"
#include "tools/pixpower/sampling/sampling_trials.h"

using namespace pixpower;

namespace {

std::vector<std::string> pngsIn(const std::string& dir) {
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        if (e.path().extension() == ".png") files.push_back(e.path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

struct Rule {
    std::string name;
    double quantile;  // eligible: discrepancy within this quantile of the counts within ±10 %; 1 admits all
    bool bySpacing;   // the lattice's spacing in place of the discrepancy
    double margin = 1;  // chosen for this share of the target
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        fprintf(stderr, "usage: count_rule_study WxH KIND-A-DIR KIND-B-DIR [MAX-SAMPLES]\n");
        return 2;
    }
    unsigned w = 0, h = 0;
    if (sscanf(argv[1], "%ux%u", &w, &h) != 2) return 2;
    const int32_t maxSamples = argc > 4 ? std::atoi(argv[4]) : 6000;
    std::vector<int32_t> counts;
    for (int32_t n = 1; n <= maxSamples; ++n) counts.push_back(n);
    const zelolun::PixPowerParams params = deviceDefaults();
    const SamplingTrials kinds[2] = {runSamplingTrials(pngsIn(argv[2]), counts, params, 255, std::make_pair(w, h)),
                                     runSamplingTrials(pngsIn(argv[3]), counts, params, 255, std::make_pair(w, h))};
    std::vector<double> d(maxSamples + 1, NAN);
    for (int32_t n = 1; n <= maxSamples; ++n) d[n] = patternDiscrepancy(w, h, n);
    // Each count's discrepancy rank among the counts within ±10 % of it, 0 the best.
    std::vector<double> localRank(maxSamples + 1, 1);
    for (int32_t n = 1; n <= maxSamples; ++n) {
        const int32_t lo = std::max(1, n - n / 10), hi = std::min(maxSamples, n + n / 10);
        int better = 0;
        for (int32_t m = lo; m <= hi; ++m) better += d[m] < d[n];
        localRank[n] = double(better) / (hi - lo + 1);
    }
    // The same by the lattice's spacing (larger is better).
    std::vector<double> spacing(maxSamples + 1, 0), spacingRank(maxSamples + 1, 1);
    for (int32_t n = 1; n <= maxSamples; ++n) spacing[n] = describePattern(w, h, n, true).spacing;
    for (int32_t n = 1; n <= maxSamples; ++n) {
        const int32_t lo = std::max(1, n - n / 10), hi = std::min(maxSamples, n + n / 10);
        int better = 0;
        for (int32_t m = lo; m <= hi; ++m) better += spacing[m] > spacing[n];
        spacingRank[n] = double(better) / (hi - lo + 1);
    }
    const Rule rules[] = {{"neighbourhood", 1, false}, {"neighbourhood, even half", 0.5, false},
                          {"neighbourhood, even quarter", 0.25, false}, {"neighbourhood, even tenth", 0.1, false},
                          {"neighbourhood, spaced half", 0.5, true}, {"neighbourhood, spaced quarter", 0.25, true},
                          {"neighbourhood, even half, 0.9", 0.5, false, 0.9}, {"neighbourhood, 0.9", 1, false, 0.9}};
    const std::string kindNames[2] = {std::string(argv[2]) + "/", std::string(argv[3]) + "/"};
    printf("%s: %zu and %zu screens\n", argv[1], kinds[0].files.size(), kinds[1].files.size());
    for (double target : {2.0, 1.5}) {
        for (const Rule& rule : rules) {
            for (int from = 0; from < 2; ++from) {
                const SamplingTrials& on = kinds[from];
                const SamplingTrials& other = kinds[1 - from];
                std::vector<size_t> images(on.files.size()), others(other.files.size());
                for (size_t i = 0; i < images.size(); ++i) images[i] = i;
                for (size_t i = 0; i < others.size(); ++i) others[i] = i;
                const auto eligible = [&](int32_t n) { return (rule.bySpacing ? spacingRank : localRank)[n] < rule.quantile; };
                const CountChoice c = chooseCount(on, images, target * rule.margin, Statistic::P95,
                                                  rule.quantile < 1 ? std::function<bool(int32_t)>(eligible) : nullptr);
                const ErrorStats there = errorsAt(other, c.samples, others);
                printf("target %.1f | %-28s | chosen on %-28s | %5d %s | other kind p95 %.2f%% median %.2f%% | %s\n",
                       target, rule.name.c_str(), std::filesystem::path(kindNames[from]).parent_path().filename().c_str(), c.samples,
                       c.met ? "met" : "NOT", there.p95, there.median, there.p95 <= target + 0.25 ? "holds" : "FAILS");
            }
        }
    }
    return 0;
}
