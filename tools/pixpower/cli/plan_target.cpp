#include "tools/pixpower/cli/plan_target.h"

#include <nlohmann/json.hpp>

#include <cstdio>

#include "tools/pixpower/base/failure.h"
#include "tools/pixpower/base/text_format.h"
#include "tools/pixpower/estimate/calibration.h"

namespace pixpower {
namespace {

// What a sample costs on the device: the benchmark's estimator figure for 1080x2340 at
// n = 800 (688.8 ns, scripts/bench), a sample's share of it.
constexpr double kNanosecondsPerSample = 688.8 / 800;

// The device's own count, that every cost is said against.
int32_t deviceCount() { return deviceDefaults().sampling; }

nlohmann::ordered_json statsJson(const ErrorStats& s) {
    return {{"median_error_percent", s.median}, {"p95_error_percent", s.p95}, {"max_error_percent", s.max}};
}

std::string statsText(const ErrorStats& s) {
    return "median " + percent(s.median) + ", p95 " + percent(s.p95) + ", max " + percent(s.max);
}

}  // namespace

std::string targetRuleText(const std::string& statistic) {
    return "the smallest count whose " + statistic +
           " error meets the target at it and at three quarters or more of the counts within ±2 % of "
           "it (at least ±2), so that a count that is good by luck among bad neighbours is not taken";
}

int runPlanForTarget(const TargetRequest& r, const zelolun::PixPowerParams& params, const Console& console) {
    std::vector<int32_t> counts;
    for (int32_t n = 1; n <= r.maxSamples; ++n) counts.push_back(n);
    const SamplingTrials trials = runSamplingTrials(r.images, counts, params, r.level, r.size);
    for (const Failure& failure : trials.failures) sayFailure(console, failure);
    const size_t images = trials.files.size();
    if (images < static_cast<size_t>(r.folds)) {
        throw Failure("held-out figures with " + std::to_string(r.folds) + " folds need at least " +
                      std::to_string(r.folds) + " images that can be read; there are " + std::to_string(images));
    }
    std::vector<size_t> all(images);
    for (size_t i = 0; i < images; ++i) all[i] = i;
    const CountChoice choice = chooseCount(trials, all, r.target, r.statistic);
    const ErrorStats inSample = errorsAt(trials, choice.samples, all);
    const HeldOut held = holdOut(trials, r.folds, r.target, r.statistic);
    const double cost = choice.samples / static_cast<double>(deviceCount());

    if (r.format == Format::Json) {
        nlohmann::ordered_json chosen = nlohmann::ordered_json::array();
        for (const CountChoice& c : held.chosen) chosen.push_back(c.samples);
        const nlohmann::ordered_json doc = {
            {"samples", choice.samples},
            {"target_percent", r.target},
            {"statistic", statisticName(r.statistic)},
            {"met", choice.met},
            {"rule", targetRuleText(statisticName(r.statistic))},
            {"max_samples", r.maxSamples},
            {"images", images},
            {"in_sample", statsJson(inSample)},
            {"held_out", statsJson(held.errors)},
            {"folds", r.folds},
            {"fold_samples", chosen},
            {"device_cost_vs_" + std::to_string(deviceCount()), cost},
        };
        console.out << doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
    } else {
        std::ostream& out = console.out;
        out << "target: " << statisticName(r.statistic) << " error at most " << parameterText(r.target)
            << "% against the full-image model, over " << images << " images of " << r.size.first << "x"
            << r.size.second << ", counts 1 to " << r.maxSamples << "\n";
        out << "rule: " << targetRuleText(statisticName(r.statistic)) << "\n";
        if (choice.met) {
            out << "chosen: " << choice.samples << " samples; in-sample " << statsText(inSample) << "\n";
        } else {
            out << "no count up to " << r.maxSamples << " meets it; the best is " << choice.samples
                << " samples, where it and three quarters of the counts around it keep the "
                << statisticName(r.statistic) << " within " << percent(choice.score) << "; in-sample "
                << statsText(inSample) << "\n";
        }
        out << "held out (" << r.folds << " folds, image i in fold i mod " << r.folds
            << "; each fold's count chosen on the others, measured on it): " << statsText(held.errors)
            << "; the folds chose";
        for (const CountChoice& c : held.chosen) out << " " << c.samples << (c.met ? "" : " (not met)");
        out << "\n";
        char line[256];
        snprintf(line, sizeof(line), "%.2f", cost);
        out << "device cost: " << line << " × the sampling time of " << deviceCount() << " samples (about "
            << significant(choice.samples * kNanosecondsPerSample / 1000, 3) << " µs against "
            << significant(deviceCount() * kNanosecondsPerSample / 1000, 3)
            << " µs, at the benchmark's estimator cost of a sample); a screen capture costs milliseconds\n";
    }
    if (!trials.failures.empty()) return 1;
    if (!choice.met) {
        sayFailure(console, Failure("no count up to " + std::to_string(r.maxSamples) + " meets a " +
                                    statisticName(r.statistic) + " error of " + parameterText(r.target) + "%"));
        return 1;
    }
    return 0;
}

}  // namespace pixpower
