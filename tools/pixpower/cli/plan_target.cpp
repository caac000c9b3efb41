/*
 * Tries the sample counts from 1 to maxSamples on the images and picks one for the error target.
 * That one set of trials serves the choice, its in-sample errors and the held-out figures. Check
 * images get trials of their own, at the chosen count alone and after the choice is made. The
 * report is written before the exit status is settled, so a missed target or a failed image still
 * leaves its figures on the output.
 */
#include "tools/pixpower/cli/plan_target.h"

#include "tools/pixpower/base/failure.h"
#include "tools/pixpower/base/text_format.h"
#include "tools/pixpower/output/target_report.h"

namespace pixpower {

int runPlanForTarget(const TargetRequest& r, const zelolun::PixPowerParams& params, const Console& console) {
    std::vector<int32_t> counts;
    for (int32_t n = 1; n <= r.maxSamples; ++n) counts.push_back(n);
    const SamplingTrials trials = runSamplingTrials(r.images, counts, params, r.level, r.size);
    for (const Failure& failure : trials.failures) sayFailure(console, failure);
    const size_t images = trials.files.size();
    // Failed images do not count here: five named images with one unreadable are too few for 5
    // folds.
    if (images < static_cast<size_t>(r.folds)) {
        throw Failure("held-out figures with " + std::to_string(r.folds) + " folds need at least " +
                      std::to_string(r.folds) + " images that can be read; there are " + std::to_string(images));
    }
    std::vector<size_t> all(images);
    for (size_t i = 0; i < images; ++i) all[i] = i;
    const std::vector<bool> even = evenCounts(r.size.first, r.size.second, r.maxSamples);
    // The range test comes before the lookup, so a count outside the table is treated as not even.
    // The table is captured by reference and must outlive the rule.
    const TargetRule rule{kTargetMargin, [&even](int32_t n) { return n >= 0 && static_cast<size_t>(n) < even.size() && even[n]; }};
    const CountChoice choice = chooseForTarget(trials, all, r.target, r.statistic, rule);
    const ErrorStats inSample = errorsAt(trials, choice.samples, all);
    const HeldOut held = holdOut(trials, r.folds, r.target, r.statistic, rule);

    TargetReport report{r.size, r.target, r.statistic, r.maxSamples, r.folds, images, choice, inSample, held,
                        bootstrapInterval(held.measured, r.statistic), std::nullopt, 0};
    bool failed = !trials.failures.empty();
    if (!r.check.empty()) {
        const SamplingTrials checked = runSamplingTrials(r.check, {choice.samples}, params, r.level, r.size);
        for (const Failure& failure : checked.failures) sayFailure(console, failure);
        failed = failed || !checked.failures.empty();
        std::vector<size_t> every(checked.files.size());
        for (size_t i = 0; i < every.size(); ++i) every[i] = i;
        report.checkImages = every.size();
        // With no readable check image, checked stays empty and checkImages is 0.
        if (!every.empty()) report.checked = errorsAt(checked, choice.samples, every);
    }
    writeTargetReport(console.out, r.format, report);
    // A failed image settles the status first, so the unmet-target message below is then not
    // printed.
    if (failed) return 1;
    if (!choice.met) {
        sayFailure(console, Failure("no count up to " + std::to_string(r.maxSamples) + " meets a " +
                                    statisticName(r.statistic) + " error of " + parameterText(r.target) + "%"));
        return 1;
    }
    return 0;
}

}  // namespace pixpower
