// pixpower plan --size WxH: sample counts ranked by how evenly the device's pattern
// covers the screen, and, with images of that size, by what they measure.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <memory>
#include <regex>

#include "tools/pixpower/base/text_format.h"
#include "tools/pixpower/cli/commands.h"
#include "tools/pixpower/cli/options.h"
#include "tools/pixpower/cli/plan_target.h"
#include "tools/pixpower/output/plan_report.h"
#include "tools/pixpower/sampling/count_ranking.h"
#include "tools/pixpower/sampling/pattern_coverage.h"
#include "tools/pixpower/sampling/sampling_trials.h"

namespace pixpower {
namespace {

// What the parse fills in. The initial values are the defaults the help texts quote, so a change
// here needs the same change in addPlanCommand.
struct PlanOptions {
    std::optional<double> target;
    std::string statistic = "p95";
    int maxSamples = 4000;
    int folds = 5;
    // near has a default, so its value cannot show whether the flag was typed; this does, and
    // runTarget uses it to refuse --near beside --target.
    bool nearGiven = false;
    Calibration calibration;
    int level = 255;
    std::string size;
    int32_t near = deviceDefaults().sampling;
    std::string range;
    int top = 10;
    Format format = Format::Table;
    std::vector<std::string> images;
    std::vector<std::string> check;
};

// At most nine digits are matched, so neither end can exceed 999999999 and both fit in 32 bits.
// "700-900" gives 700 and 900, "5-5" is a range of one count, and "900-700" or "0-5" gives
// nothing.
std::optional<std::pair<int32_t, int32_t>> parseRange(const std::string& text) {
    std::smatch m;
    if (!std::regex_match(text, m, std::regex("([0-9]{1,9})-([0-9]{1,9})"))) return std::nullopt;
    const int32_t a = static_cast<int32_t>(*parseWhole(m[1])), b = static_cast<int32_t>(*parseWhole(m[2]));
    if (a < 1 || b < a) return std::nullopt;
    return std::make_pair(a, b);
}

// How many counts one run ranks, and how many sample positions it may measure on the
// images, all counts together.
constexpr int64_t kMaxRanked = 100001;
constexpr double kMaxMeasuredPoints = 1.5e8;

// plan --target: its own checks, then the count chosen on the images.
int runTarget(const PlanOptions& o, std::pair<uint32_t, uint32_t> size, const Calibration& calibration,
              const Console& console) {
    // The option checks come before paramsInForce, so a misused option is refused before that
    // function prints its warnings.
    if (!(*o.target > 0)) throw UsageError("--target takes a positive percentage");
    if (o.images.empty()) throw UsageError("--target needs images of the screen to measure the error on");
    // Ruling out values below 1 here also keeps the cast to size_t on the next line from turning a
    // negative count into a huge one.
    if (o.maxSamples < 1 || o.maxSamples > 100000) throw UsageError("--max-samples takes a count from 1 to 100000");
    refuseTrialsTooLarge(o.images.size(), static_cast<size_t>(o.maxSamples), "--max-samples");
    if (o.folds < 2) throw UsageError("--folds takes at least 2");
    if (o.nearGiven || !o.range.empty()) throw UsageError("--target searches counts 1 to --max-samples; --near and --range do not apply");
    const std::optional<Statistic> statistic = statisticNamed(o.statistic);
    if (!statistic) throw UsageError("--statistic takes median, p95 or max, not '" + o.statistic + "'");
    const zelolun::PixPowerParams params = paramsInForce(calibration, console);
    if (!o.check.empty()) refuseTrialsTooLarge(o.check.size(), 1, "--check");
    // The level fits in uint8_t because addLevelOption accepts 0 to 255 only.
    return runPlanForTarget(TargetRequest{size, *o.target, *statistic, o.maxSamples, o.folds,
                                          static_cast<uint8_t>(o.level), o.format, o.images, o.check},
                            params, console);
}

// The counts to rank: --range, or ±25 % around --near (at least ±10), in 64 bits so that
// a count near the limit of the device's arithmetic cannot wrap; refused where there are
// more than plan ranks at once, or, on images, more samples than it measures.
std::pair<int32_t, int32_t> countsToRank(const PlanOptions& o) {
    std::pair<int32_t, int32_t> range = countsAround(o.near);
    if (!o.range.empty()) {
        const auto r = parseRange(o.range);
        if (!r) throw UsageError("--range takes FROM-TO, such as 700-900, not '" + o.range + "'");
        range = *r;
    }
    // Both ends are ranked, hence the + 1: 700-900 is 201 counts, and 1-100001 is the widest range
    // from 1 that passes.
    const int64_t ranked = int64_t{range.second} - range.first + 1;
    if (ranked > kMaxRanked) {
        throw UsageError("ranking " + std::to_string(ranked) + " counts from " + std::to_string(range.first) +
                         " to " + std::to_string(range.second) + " is more than the " + std::to_string(kMaxRanked) +
                         " plan ranks at once; give a narrower --range");
    }
    // On images each count is measured sample by sample: say so rather than run for minutes.
    const double points = (double(range.first) + range.second) / 2 * double(ranked);
    // points is the mean count times how many counts there are, for one image. 700-900 gives 800 *
    // 201 = 160800 and passes; 1-20000 gives 10000.5 * 20000, about 2.0e8, and is refused although
    // its 20000 counts are within kMaxRanked. Without images nothing is sampled, so this limit
    // does not apply.
    if (!o.images.empty() && points > kMaxMeasuredPoints) {
        throw UsageError("measuring " + std::to_string(ranked) + " counts from " + std::to_string(range.first) +
                         " to " + std::to_string(range.second) + " on images means reading " +
                         significant(points, 3) + " samples of each, more than the " +
                         significant(kMaxMeasuredPoints, 3) + " plan takes; give a narrower --range");
    }
    return range;
}

// What each candidate measures on the images; how many images were read, failures said.
size_t measureOnImages(const PlanOptions& o, std::pair<uint32_t, uint32_t> size, const zelolun::PixPowerParams& params,
                       std::vector<Candidate>& candidates, const Console& console, int* status) {
    if (o.images.empty()) return 0;
    std::vector<int32_t> counts;
    // Taken in candidate order, because the results are matched back to the candidates by index
    // below.
    for (const Candidate& c : candidates) counts.push_back(c.samples);
    const SamplingTrials trials = runSamplingTrials(o.images, counts, params, static_cast<uint8_t>(o.level), size);
    for (const Failure& failure : trials.failures) sayFailure(console, failure);
    // A failed image makes the exit status 1, but the plan goes on with the images that could be
    // read. Without failures *status is left as it was.
    if (!trials.failures.empty()) *status = 1;
    // If no image could be read there is nothing to summarize, and measured keeps its initial
    // state.
    if (!trials.files.empty()) {
        for (size_t i = 0; i < candidates.size(); ++i) candidates[i].measured = summarizeTrial(trials, trials.counts[i]);
    }
    return trials.files.size();
}

// Checks the options, settles the calibration, then either hands over to runTarget or ranks a
// range of counts and writes the report. Returns 1 when an image failed and 0 otherwise on the
// ranking path; misuse leaves as a UsageError.
int runPlan(const PlanOptions& o, const Console& console) {
    // At most 2^31 - 1 pixels, as the device's arithmetic allows.
    const auto size = parseScreenSize(o.size, 0x7fffffffu);
    if (!size) throw UsageError("--size takes WIDTHxHEIGHT, such as 1080x2340, not '" + o.size + "'");
    if (o.near < 1) throw UsageError("--near takes a positive count");
    if (o.top < 1) throw UsageError("--top takes a positive count");
    const Calibration resolved = resolveCalibration(o.calibration);
    // Given the resolved calibration, before calibrationAtLevel derives the one for this level, so
    // the warning is judged on what the file itself holds.
    sayFittedElsewhere(console, resolved, {o.level});
    const Calibration calibration = calibrationAtLevel(resolved, o.level);
    // Branches off before countsToRank, since the target search uses --max-samples and has no
    // range to rank.
    if (o.target) return runTarget(o, *size, calibration, console);
    if (!o.check.empty()) throw UsageError("--check measures the count --target chooses; give --target");
    const std::pair<int32_t, int32_t> range = countsToRank(o);
    const zelolun::PixPowerParams params = paramsInForce(calibration, console);

    // The near count is measured with the others; outside the range it is shown for
    // comparison only and takes no place from them.
    std::vector<Candidate> candidates;
    // With --near 800 --range 100-200 the near count is outside, so 102 candidates are measured
    // but 101 are ranked.
    const bool outside = o.near < range.first || o.near > range.second;
    for (int32_t n = range.first; n <= range.second; ++n) {
        candidates.push_back(Candidate{n, describePattern(size->first, size->second, n, true), {}, 0});
    }
    // Appended last and expected to be last still when back() and pop_back() take it off again;
    // nothing in between may reorder the candidates.
    if (outside) candidates.push_back(Candidate{o.near, describePattern(size->first, size->second, o.near, true), {}, 0});
    measureDiscrepancies(candidates, size->first, size->second);
    int status = 0;
    const size_t images = measureOnImages(o, *size, params, candidates, console, &status);
    Candidate nearOutside{};
    if (outside) {
        nearOutside = candidates.back();
        candidates.pop_back();
    }
    // Runs after the outside count has been removed, so that count cannot take a rank from the
    // others.
    rank(candidates, o.near);
    std::vector<const Candidate*> shown;
    // shown holds pointers into candidates, so the vector must not be resized or reordered from
    // here until the report is written.
    for (size_t i = 0; i < candidates.size() && i < static_cast<size_t>(o.top); ++i) shown.push_back(&candidates[i]);
    const Candidate* nearCandidate = &nearOutside;
    if (!outside) {
        // The search cannot fail: the loop above added every count from range.first to
        // range.second, and near lies between them.
        nearCandidate = &*std::find_if(candidates.begin(), candidates.end(),
                                       [&](const Candidate& c) { return c.samples == o.near; });
    } else {
        // Where it would stand among them.
        nearOutside.rank = 1 + static_cast<size_t>(std::count_if(candidates.begin(), candidates.end(),
            [&](const Candidate& c) { return rankedBefore(c, nearOutside, o.near); }));
    }
    // Compares addresses, not counts. The near count is shown even when it misses the top, so
    // --top 10 can give 11 rows.
    if (std::find(shown.begin(), shown.end(), nearCandidate) == shown.end()) shown.push_back(nearCandidate);
    // Written for the table alone, as an extra line of text ahead of the JSON would make that
    // output unparsable.
    if (o.format == Format::Table && calibration.taken && !o.images.empty()) {
        console.out << "calibration: " << printable(calibration.name()) << "\n";
    }
    writePlanReport(console.out, o.format, PlanReport{size->first, size->second, o.near, !o.range.empty(), shown, images});
    return status;
}

}  // namespace

// The options are bound to fields of a shared PlanOptions, and the returned runner holds a
// reference to it, so the values outlive this function. The runner is to be called after the parse
// has filled them in.
CommandRunner addPlanCommand(CLI::App& app) {
    auto o = std::make_shared<PlanOptions>();
    app.add_option("--size", o->size, "the screen, WIDTHxHEIGHT in pixels")->required();
    // CLI11 calls the each function for values that were typed, not for the default, which is what
    // makes nearGiven reliable.
    addCountOption(app, "--near", o->near, "rank the counts around this one (default " + std::to_string(deviceDefaults().sampling) + ")")
        ->each([o](const std::string&) { o->nearGiven = true; });
    CLI::Option* target =
        addFiniteOption(app, "--target", o->target, "choose the count whose error meets this percentage (needs images)");
    // Each means something only with --target: alone it would be silently ignored.
    app.add_option("--statistic", o->statistic, "what --target bounds: median, p95 (default) or max")
        ->type_name("median|p95|max")
        ->needs(target);
    addCountOption(app, "--max-samples", o->maxSamples, "the largest count --target tries (default 4000)")->needs(target);
    addCountOption(app, "--folds", o->folds, "folds for --target's held-out figures (default 5)")->needs(target);
    app.add_option("--range", o->range, "rank the counts FROM-TO instead (up to 100001 of them)");
    addCountOption(app, "--top", o->top, "how many to show (default 10)");
    addFormatOption(app, o->format, {Format::Table, Format::Json});
    // No --samples here: plan chooses the counts itself, from --near, --range or --target.
    addCalibrationOptions(app, o->calibration, false);
    addLevelOption(app, o->level);
    app.add_option("IMAGE", o->images, "screens of that size to measure the error on");
    // Takes one or more files with no upper limit, so names that follow it go to --check and not
    // to IMAGE; that is why the images come first.
    app.add_option("--check", o->check, "with --target: other screens, after the images, to measure the chosen count on")
        ->expected(1, -1);
    app.footer("--target takes " + targetRuleText("chosen statistic's") +
               ". Its held-out figures: image i (in the order given) is in fold i mod --folds; each fold's "
               "count is chosen by the same rule on the other folds and measured on the fold.");
    return [o](const Console& console) { return runPlan(*o, console); };
}

}  // namespace pixpower
