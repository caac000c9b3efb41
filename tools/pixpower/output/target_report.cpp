/*
 * Reports the sample count chosen for a target error, as a table of sentences or as one json
 * document. Both are built from the same TargetReport and share costAgainstDevice and the rule's
 * text, so the two forms state the same choice. Figures on the images used for choosing are kept
 * apart from the held-out ones: those of the folds, and those of the check images where there are
 * any.
 */
#include "tools/pixpower/output/target_report.h"

#include <nlohmann/json.hpp>

#include <cstdio>

#include "tools/pixpower/base/text_format.h"
#include "tools/pixpower/estimate/calibration_in_force.h"
#include "tools/pixpower/records/report_fields.h"

namespace pixpower {
namespace {

// What a sample costs on the device: the benchmark's estimator figure for 1080x2340 at
// n = 800 (688.8 ns, scripts/bench), a sample's share of it.
constexpr double kNanosecondsPerSample = 688.8 / 800;

// The device's own count, that every cost is said against.
int32_t deviceCount() { return deviceDefaults().sampling; }

// The cast keeps the division in floating point: 400 samples against a device count of 800 give
// 0.5, where integers would give 0.
double costAgainstDevice(const TargetReport& r) { return r.choice.samples / static_cast<double>(deviceCount()); }

nlohmann::ordered_json jsonDocument(const TargetReport& r) {
    nlohmann::ordered_json chosen = nlohmann::ordered_json::array();
    // One count for each fold, in the order of held.chosen; folds may choose differently, and the
    // spread shows how firm the choice is.
    for (const CountChoice& c : r.held.chosen) chosen.push_back(c.samples);
    // The nested braces of name and value pairs become json objects, and ordered_json keeps them
    // in the order written here. The field chosen_held_out takes the check images' figures where
    // r.checked holds a value and the folds' otherwise, with "kind" saying which; r.checked is
    // dereferenced only behind that test. The cost's key carries the device count, so the key
    // changes when that default does.
    const nlohmann::ordered_json doc = {
        {"samples", r.choice.samples},
        {"target_percent", r.target},
        {"statistic", statisticName(r.statistic)},
        {"met", r.choice.met},
        {"margin_kept", r.choice.margin},
        {"rule", targetRuleText(statisticName(r.statistic))},
        {"max_samples", r.maxSamples},
        {"images", r.images},
        {"in_sample", errorStatsJson(r.inSample)},
        {"held_out", errorStatsJson(r.held.errors)},
        {"held_out_interval", {{"statistic", statisticName(r.statistic)}, {"low", r.heldInterval.low},
                               {"high", r.heldInterval.high}, {"confidence", 0.9}}},
        {"chosen_held_out", r.checked ? nlohmann::ordered_json{{"kind", "check"}, {"images", r.checkImages},
                                                               {"figures", errorStatsJson(*r.checked)}}
                                      : nlohmann::ordered_json{{"kind", "k-fold"}, {"images", r.images},
                                                               {"figures", errorStatsJson(r.held.errors)}}},
        {"folds", r.folds},
        {"fold_samples", chosen},
        {"device_cost_vs_" + std::to_string(deviceCount()), costAgainstDevice(r)},
    };
    return doc;
}

void writeTable(std::ostream& out, const TargetReport& r) {
    out << "target: " << statisticName(r.statistic) << " error at most " << parameterText(r.target)
        << "% against the full-image model, over " << r.images << " images of " << r.size.first << "x"
        << r.size.second << ", counts 1 to " << r.maxSamples << "\n";
    out << "rule: " << targetRuleText(statisticName(r.statistic)) << "\n";
    // A count is printed even when the target is not met: choice.samples is then the best one
    // found, and its score is given to show how near it came.
    if (r.choice.met) {
        out << "chosen: " << r.choice.samples << " samples; in-sample " << errorStatsProse(r.inSample)
            << (r.choice.margin ? "" : " (it meets the target, but no count meets 90 % of it: expect more on other screens)")
            << "\n";
    } else {
        out << "no count up to " << r.maxSamples << " meets it; the best is " << r.choice.samples
            << " samples, where it and three quarters of the counts around it keep the "
            << statisticName(r.statistic) << " within " << percent(r.choice.score) << "; in-sample "
            << errorStatsProse(r.inSample) << "\n";
    }
    out << "held out (" << r.folds << " folds, image i in fold i mod " << r.folds
        << "; each fold's count chosen on the others, measured on it): " << errorStatsProse(r.held.errors)
        << "; the folds chose";
    for (const CountChoice& c : r.held.chosen) out << " " << c.samples << (c.met ? "" : " (not met)");
    out << "\n  how loose that is with " << r.images << " images: the " << statisticName(r.statistic)
        << " from " << percent(r.heldInterval.low) << " to " << percent(r.heldInterval.high)
        << " (90 % of resamples of the images)\n";
    // With checkImages above 0 but no figures in checked, neither line is printed.
    if (r.checked) {
        out << "on the " << r.checkImages << " --check images, which the choice never saw: " << errorStatsProse(*r.checked)
            << "\n";
    } else if (r.checkImages == 0) {
        out << "the chosen count's own figure on unseen screens: give them with --check IMAGE...\n";
    }
    char line[256];
    snprintf(line, sizeof(line), "%.2f", costAgainstDevice(r));
    // Nanoseconds over 1000 are microseconds: 800 samples at 0.861 ns each make about 0.689 µs.
    out << "device cost: " << line << " × the sampling time of " << deviceCount() << " samples (about "
        << significant(r.choice.samples * kNanosecondsPerSample / 1000, 3) << " µs against "
        << significant(deviceCount() * kNanosecondsPerSample / 1000, 3)
        << " µs, at the benchmark's estimator cost of a sample); a screen capture costs milliseconds\n";
}

}  // namespace

// The null entry is csv, a format this report does not have.
void writeTargetReport(std::ostream& out, Format format, const TargetReport& report) {
    writeInFormat(out, format,
                  {[&](std::ostream& o) { writeTable(o, report); }, nullptr,
                   [&] { return jsonDocument(report); }});
}

}  // namespace pixpower
