#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tests/tools/support/pixpower_run.h"
#include "tools/pixpower/input/load_image.h"
#include "tools/pixpower/sampling/pattern_coverage.h"
#include "tools/pixpower/input/png_codec.h"
#include "tools/pixpower/plot/png_writer.h"
#include "tools/pixpower/calibration/app_screen.h"
#include "tools/pixpower/sampling/count_choice.h"
#include "tools/pixpower/sampling/pattern_discrepancy.h"
#include "model/power_estimator.h"

namespace pixpower {
namespace {

// 720 × 1280 with n = 800: step 1152 = one row and 432 columns, so the columns repeat
// every 5 samples, 144 apart, and sample k + 5 sits 8 rows under sample k. Every sample's
// nearest neighbour is that one, 8 pixels away, against an ideal of sqrt(1152).
TEST(PatternCoverage, FiguresWorkedOutByHand) {
    const PatternCoverage c = describePattern(720, 1280, 800, true);
    EXPECT_EQ(c.pattern.first, 400u);
    EXPECT_EQ(c.pattern.step, 1152u);
    EXPECT_EQ(c.pattern.count, 800u);
    EXPECT_FALSE(c.fallback);
    EXPECT_EQ(c.columns, 5u);
    EXPECT_EQ(c.rows, 800u);
    EXPECT_DOUBLE_EQ(c.spacing, 8 / std::sqrt(1152.0));
    EXPECT_TRUE(coversFewColumns(c, 720));

    // 1440 × 3200: step 5760 is exactly four rows, so all 800 samples share column 400.
    const PatternCoverage oneColumn = describePattern(1440, 3200, 800, true);
    EXPECT_EQ(oneColumn.columns, 1u);
    EXPECT_DOUBLE_EQ(oneColumn.spacing, 4 / std::sqrt(5760.0));

    // 320 × 480 cannot hold the device's pattern (400 + 799 × 192 > 153600): the in-bounds
    // one starts half a step in.
    const PatternCoverage small = describePattern(320, 480, 800, false);
    EXPECT_TRUE(small.fallback);
    EXPECT_EQ(small.pattern.first, 96u);
    EXPECT_EQ(small.pattern.step, 192u);
    EXPECT_EQ(small.pattern.count, 800u);
    EXPECT_TRUE(std::isnan(small.spacing));

    // A step of exactly the width: 100 samples on 100 × 100 make one column at x = 50,
    // a row apart. A step one more than the width makes a diagonal: every column, but
    // neighbours only sqrt(2) apart against an ideal of 10.
    const PatternCoverage column = describePattern(100, 100, 100, true);
    EXPECT_EQ(column.columns, 1u);
    EXPECT_DOUBLE_EQ(column.spacing, 0.1);
    const PatternCoverage diagonal = describePattern(100, 100, 99, true);
    EXPECT_EQ(diagonal.pattern.step, 101u);
    EXPECT_EQ(diagonal.columns, 99u);
    EXPECT_FALSE(coversFewColumns(diagonal, 100));
    EXPECT_DOUBLE_EQ(diagonal.spacing, std::sqrt(2.0) / std::sqrt(10000.0 / 99));
}

// Vertical stripes 144 pixels apart, lit exactly where the 5-column pattern of n = 800
// looks: the device's count sees a white screen, plan's first choice the real mix.
class PlanOnStripes : public ::testing::Test {
protected:
    void SetUp() override {
        RgbaImage screen;
        screen.width = 720;
        screen.height = 1280;
        screen.rgba.assign(size_t{720} * 1280 * 4, 0);
        for (size_t i = 0; i < size_t{720} * 1280; ++i) {
            const uint32_t x = i % 720;
            const bool lit = (x + 144 - 112) % 144 < 12;  // around 112, 256, 400, 544, 688
            for (int c = 0; c < 3; ++c) screen.rgba[i * 4 + c] = lit ? 255 : 0;
            screen.rgba[i * 4 + 3] = 255;
        }
        ASSERT_NO_THROW(writePng(dir_.file("stripes.png"), screen));
    }
    TempDir dir_;
};

TEST_F(PlanOnStripes, FirstChoiceSeesWhatTheDeviceCountMisses) {
    const Outcome r = run({"plan", "--size", "720x1280", "--top", "3", "--format", "json",
                           dir_.file("stripes.png")});
    ASSERT_EQ(r.status, 0) << r.err;
    const nlohmann::json plan = nlohmann::json::parse(r.out);
    ASSERT_EQ(plan.size(), 4u);  // the best three, then the count asked about
    const nlohmann::json& best = plan[0];
    const nlohmann::json& near = plan[3];
    EXPECT_EQ(best["rank"], 1);
    EXPECT_GT(best["columns"].get<int>(), 20);
    EXPECT_GT(best["spacing"].get<double>(), 0.95);
    EXPECT_LT(best["discrepancy"].get<double>(), near["discrepancy"].get<double>());
    EXPECT_LT(best["median_error_percent"].get<double>(), 10.0);
    EXPECT_EQ(near["samples"], 800);
    EXPECT_TRUE(near["near"].get<bool>());
    EXPECT_EQ(near["columns"], 5);
    EXPECT_GT(near["rank"].get<int>(), 3);
    // Lit columns are 1/12 of the screen; the 5-column pattern reads them as all of it.
    EXPECT_GT(near["median_error_percent"].get<double>(), 100.0);
    for (const nlohmann::json& e : plan) {
        for (const char* key : {"samples", "columns", "rows", "spacing", "discrepancy", "fallback", "first", "step",
                                "p95_error_percent", "max_error_above_self_percent"}) {
            EXPECT_TRUE(e.contains(key)) << key;
        }
    }
}

TEST_F(PlanOnStripes, TableRangeAndRefusals) {
    const Outcome table = run({"plan", "--size", "720x1280", "--range", "795-805", "--top", "2"});
    ASSERT_EQ(table.status, 0) << table.err;
    EXPECT_NE(table.out.find("sample counts for 720x1280"), std::string::npos);
    // The asked-about count, marked, with its hand-worked figures.
    // Its five columns leave 143 of every 144 empty: a band of 143 columns holds no sample.
    EXPECT_NE(table.out.find("*      800        5    800    0.236        0.199        no"), std::string::npos) << table.out;
    EXPECT_EQ(table.out.find("median"), std::string::npos);  // no image, no error columns
    // With --range the marked row is the count compared with, not one asked about.
    const Outcome ranged = run({"plan", "--size", "720x1280", "--range", "900-905", "--top", "2"});
    EXPECT_NE(ranged.out.find("* 800, for comparison (--near)"), std::string::npos) << ranged.out;

    // With images the ranking is by what they measure: the first row's 95th percentile is
    // the smallest of all.
    const Outcome measured = run({"plan", "--size", "720x1280", "--range", "780-820", "--top", "41", "--format",
                                  "json", dir_.file("stripes.png")});
    const nlohmann::json list = nlohmann::json::parse(measured.out);
    double best = INFINITY;
    for (const nlohmann::json& c : list) best = std::min(best, c["p95_error_percent"].get<double>());
    EXPECT_EQ(list[0]["p95_error_percent"].get<double>(), best);
    EXPECT_EQ(list[0]["rank"], 1);

    RgbaImage other;
    other.width = 4;
    other.height = 2;
    other.rgba.assign(32, 255);
    ASSERT_NO_THROW(writePng(dir_.file("small.png"), other));
    const Outcome wrongSize = run({"plan", "--size", "720x1280", dir_.file("small.png"), dir_.file("stripes.png")});
    EXPECT_EQ(wrongSize.status, 1);
    EXPECT_EQ(wrongSize.err, "pixpower: " + dir_.file("small.png") + ": is 4x2, not 720x1280\n");
    EXPECT_NE(wrongSize.out.find("over 1 image"), std::string::npos);

    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"plan"}, {"plan", "--size", "720"}, {"plan", "--size", "0x5"},
             {"plan", "--size", "720x1280", "--range", "9-3"}, {"plan", "--size", "720x1280", "--top", "0"}}) {
        const Outcome r = run(args);
        EXPECT_EQ(r.status, 2) << args.back();
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    }
}

TEST_F(PlanOnStripes, SweepSummarisesEachCountAndDrawsThePlot) {
    RgbaImage white;
    white.width = 720;
    white.height = 1280;
    white.rgba.assign(size_t{720} * 1280 * 4, 255);
    ASSERT_NO_THROW(writePng(dir_.file("white.png"), white));
    const Outcome r = run({"sweep", "--samples", "800,949", "--format", "json", "--plot",
                           dir_.file("sweep.png"), dir_.file("white.png"), dir_.file("stripes.png"),
                           dir_.file("absent.png")});
    EXPECT_EQ(r.status, 1);  // one image missing, the others measured
    EXPECT_NE(r.err.find("absent.png"), std::string::npos);
    const nlohmann::json sweep = nlohmann::json::parse(r.out);
    ASSERT_EQ(sweep.size(), 2u);
    EXPECT_EQ(sweep[0]["samples"], 800);
    EXPECT_EQ(sweep[0]["images"], 2);
    // White is exact at every count, so the median is half the stripes' error.
    EXPECT_DOUBLE_EQ(sweep[0]["median_error_percent"].get<double>(),
                     sweep[0]["max_error_percent"].get<double>() / 2);
    EXPECT_EQ(sweep[0]["worst_image"], dir_.file("stripes.png"));
    EXPECT_LT(sweep[1]["max_error_percent"].get<double>(), sweep[0]["max_error_percent"].get<double>() / 10);

    const Decoded plot = attempt([&] { return loadImage(dir_.file("sweep.png")); });
    ASSERT_TRUE(plot.ok) << plot.error;
    EXPECT_EQ(plot.image.width, 1400u);
    EXPECT_EQ(plot.image.height, 800u);

    const Outcome table = run({"sweep", dir_.file("white.png")});
    EXPECT_EQ(table.status, 0) << table.err;
    for (const char* count : {"\n     100 ", "\n     800 ", "\n    3200 "}) {
        EXPECT_NE(table.out.find(count), std::string::npos) << count;
    }
    // The images may follow the list directly.
    const Outcome listThenImages = run({"sweep", "--samples", "800,949", dir_.file("white.png"),
                                        dir_.file("stripes.png"), "--format", "json"});
    ASSERT_EQ(listThenImages.status, 0) << listThenImages.err;
    EXPECT_EQ(nlohmann::json::parse(listThenImages.out)[1]["images"], 2);
    EXPECT_EQ(run({"sweep", "--samples", "0", dir_.file("white.png")}).status, 2);
    EXPECT_EQ(run({"sweep", "--samples", "1,a", dir_.file("white.png")}).status, 2);
    EXPECT_EQ(run({"sweep"}).status, 2);
}

}  // namespace
}  // namespace pixpower

namespace pixpower {
namespace {

// Trials made by hand: counts 1 to 20 over four images, every image off by 10 / n %, but
// images 0 and 2 hit a feature of their own at counts 3 to 7 and are exact there.
SamplingTrials handMadeTrials() {
    SamplingTrials trials;
    trials.files = {"a.png", "b.png", "c.png", "d.png"};
    for (int32_t n = 1; n <= 20; ++n) {
        CountTrial t{n, {}, {}};
        for (size_t image = 0; image < 4; ++image) {
            const bool lucky = image % 2 == 0 && n >= 3 && n <= 7;
            t.errorPercent.push_back(lucky ? 0.0 : 10.0 / n);
            t.errorAboveSelfPercent.push_back(0);
        }
        trials.counts.push_back(t);
    }
    return trials;
}

// The rule and the folds, worked out by hand. With every image the lucky counts do not
// hold (images 1 and 3 are off by 2 % to 3.3 % there), so the figure is 10 / n: it meets
// 1 % from 10 on, but at 10 only 10, 11 and 12 of the neighbourhood 8 to 12 do (three of
// five, short of four); at 11, four of 9 to 13 do. In two folds (images 0 and 2, images 1
// and 3), the fold that learns from images 1 and 3 chooses 11 too; the one that learns
// from images 0 and 2 sees only the feature and chooses 4, whose neighbourhood 2 to 6 is
// exact on them but at 2, and on images 1 and 3 it is 2.5 % off: the held-out figure shows
// the overfit the in-sample one hides.
TEST(PlanTarget, FoldsShowACountChosenByLuck) {
    const SamplingTrials trials = handMadeTrials();
    const CountChoice all = chooseCount(trials, {0, 1, 2, 3}, 1.0, Statistic::Max);
    EXPECT_TRUE(all.met);
    EXPECT_EQ(all.samples, 11);
    EXPECT_EQ(all.score, 1.0);  // the fourth smallest of 9 to 13 is 10's
    EXPECT_EQ(errorsAt(trials, 11, {0, 1, 2, 3}).max, 10.0 / 11);

    const HeldOut held = holdOut(trials, 2, 1.0, Statistic::Max);
    ASSERT_EQ(held.chosen.size(), 2u);
    EXPECT_EQ(held.chosen[0].samples, 11);  // fold 0 held out: learnt on images 1 and 3
    EXPECT_EQ(held.chosen[1].samples, 4);   // fold 1 held out: learnt on images 0 and 2
    EXPECT_EQ(held.chosen[1].score, 0.0);
    EXPECT_EQ(held.errors.count, 4u);
    EXPECT_EQ(held.errors.max, 2.5);                       // 10 / 4 on images 1 and 3
    EXPECT_EQ(held.errors.median, (10.0 / 11 + 2.5) / 2);  // 0.91, 0.91, 2.5, 2.5
    // Nothing meets 0.1 % up to 20. At the end the neighbourhood is cut short: 19 keeps
    // three of 17 to 20 within 10 / 18, as 20 does of 18 to 20; the first of the two.
    const CountChoice none = chooseCount(trials, {0, 1, 2, 3}, 0.1, Statistic::Max);
    EXPECT_FALSE(none.met);
    EXPECT_EQ(none.samples, 19);
    EXPECT_EQ(none.score, 10.0 / 18);
    EXPECT_EQ(neighbourhood(12), 2);
    EXPECT_EQ(neighbourhood(1000), 20);
}

TEST_F(PlanOnStripes, TargetCommandLine) {
    std::vector<std::string> images;
    for (int i = 0; i < 4; ++i) {
        images.push_back(dir_.file("app-" + std::to_string(i) + ".png"));
        ASSERT_NO_THROW(writePng(images.back(), appScreen(720, 1280, i % 2 ? darkAppTheme() : lightAppTheme(), 60u * i)));
    }
    std::vector<std::string> args = {"plan", "--size", "720x1280", "--target", "2", "--max-samples", "1500",
                                     "--folds", "2", "--format", "json"};
    args.insert(args.end(), images.begin(), images.end());
    const Outcome r = run(args);
    ASSERT_EQ(r.status, 0) << r.err;
    const nlohmann::json j = nlohmann::json::parse(r.out);
    for (const char* key : {"samples", "target_percent", "statistic", "in_sample", "held_out"}) {
        EXPECT_TRUE(j.contains(key)) << key;
    }
    for (const char* key : {"median_error_percent", "p95_error_percent", "max_error_percent"}) {
        EXPECT_TRUE(j["in_sample"][key].is_number()) << key;
        EXPECT_TRUE(j["held_out"][key].is_number()) << key;
    }
    EXPECT_EQ(j["statistic"], "p95");
    EXPECT_EQ(j["target_percent"].get<double>(), 2.0);
    EXPECT_TRUE(j["met"].get<bool>());
    EXPECT_LE(j["in_sample"]["p95_error_percent"].get<double>(), 2.0);
    EXPECT_EQ(j["fold_samples"].size(), 2u);

    // Nothing up to 50 samples meets 0.001 %: said, with the best found, exit 1.
    std::vector<std::string> tight = {"plan", "--size", "720x1280", "--target", "0.001", "--max-samples", "50",
                                      "--folds", "2"};
    tight.insert(tight.end(), images.begin(), images.end());
    const Outcome none = run(tight);
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.out.find("no count up to 50 meets it; the best is "), std::string::npos) << none.out;
    EXPECT_EQ(none.err, "pixpower: no count up to 50 meets a p95 error of 0.001%\n");

    // Fewer images than folds, and the flags that do not go with --target.
    const Outcome few = run({"plan", "--size", "720x1280", "--target", "2", images[0], images[1]});
    EXPECT_EQ(few.status, 1);
    EXPECT_EQ(few.err, "pixpower: held-out figures with 5 folds need at least 5 images that can be read; there are 2\n");
    EXPECT_EQ(run({"plan", "--size", "720x1280", "--target", "2", "--near", "900", images[0]}).status, 2);
    EXPECT_EQ(run({"plan", "--size", "720x1280", "--target", "2"}).status, 2);
    EXPECT_EQ(run({"plan", "--size", "720x1280", "--target", "2", "--statistic", "mean", images[0]}).status, 2);

    // --check: the chosen count measured on screens the choice never saw, exactly as sweep
    // measures that count there; and without it, the k-fold figure and how loose it is.
    std::vector<std::string> check;
    for (int i = 4; i < 7; ++i) {
        check.push_back(dir_.file("app-" + std::to_string(i) + ".png"));
        ASSERT_NO_THROW(writePng(check.back(), appScreen(720, 1280, i % 2 ? darkAppTheme() : lightAppTheme(), 45u * i)));
    }
    std::vector<std::string> checked = args;
    checked.push_back("--check");
    checked.insert(checked.end(), check.begin(), check.end());
    const Outcome c = run(checked);
    ASSERT_EQ(c.status, 0) << c.err;
    const nlohmann::json cj = nlohmann::json::parse(c.out);
    EXPECT_EQ(cj["samples"], j["samples"]);
    EXPECT_EQ(cj["chosen_held_out"]["kind"], "check");
    EXPECT_EQ(cj["chosen_held_out"]["images"].get<int>(), 3);
    std::vector<std::string> sweep = {"sweep", "--samples", std::to_string(j["samples"].get<int>()), "--format", "json"};
    sweep.insert(sweep.end(), check.begin(), check.end());
    const nlohmann::json sj = nlohmann::json::parse(run(sweep).out);
    EXPECT_EQ(cj["chosen_held_out"]["figures"]["p95_error_percent"], sj[0]["p95_error_percent"]) << sj;
    EXPECT_EQ(j["chosen_held_out"]["kind"], "k-fold");
    EXPECT_EQ(j["chosen_held_out"]["figures"], j["held_out"]);
    EXPECT_LE(j["held_out_interval"]["low"].get<double>(), j["held_out"]["p95_error_percent"].get<double>());
    EXPECT_GE(j["held_out_interval"]["high"].get<double>(), j["held_out"]["p95_error_percent"].get<double>());
    EXPECT_EQ(run({"plan", "--size", "720x1280", "--check", check[0]}).status, 2);
}

// plan --target's rule: the margin kept where a count meets it, else the target itself,
// and only the counts the eligibility admits.
TEST(PlanTarget, RuleKeepsItsMarginWhereItCan) {
    const SamplingTrials trials = handMadeTrials();
    const std::vector<size_t> all = {0, 1, 2, 3};
    const CountChoice plain = chooseCount(trials, all, 1.0, Statistic::Max);
    const CountChoice withMargin = chooseCount(trials, all, 0.9, Statistic::Max);
    const CountChoice rule = chooseForTarget(trials, all, 1.0, Statistic::Max, TargetRule{0.9, nullptr});
    EXPECT_TRUE(rule.met);
    EXPECT_EQ(rule.margin, withMargin.met);
    EXPECT_EQ(rule.samples, withMargin.met ? withMargin.samples : plain.samples);
    // A margin no count keeps: the target itself, said so.
    const CountChoice tight = chooseForTarget(trials, all, 1.0, Statistic::Max, TargetRule{0.0001, nullptr});
    EXPECT_TRUE(tight.met);
    EXPECT_FALSE(tight.margin);
    EXPECT_EQ(tight.samples, plain.samples);
    // Counts the eligibility refuses are not chosen, though their neighbours count.
    const CountChoice other = chooseForTarget(trials, all, 1.0, Statistic::Max,
                                              TargetRule{1, [&](int32_t n) { return n != plain.samples; }});
    EXPECT_NE(other.samples, plain.samples);
}

// The bootstrap interval: a fixed seed repeats, one value has no spread, and the interval
// holds the statistic of the whole.
TEST(PlanTarget, BootstrapIntervalSaysHowLoose) {
    EXPECT_EQ(bootstrapInterval({1.5}, Statistic::P95).low, 1.5);
    EXPECT_EQ(bootstrapInterval({1.5}, Statistic::P95).high, 1.5);
    const std::vector<double> errors = {0.1, -0.3, 0.2, 2.5, 0.4, -0.2, 0.1, 0.9, -1.1, 0.3};
    const Interval a = bootstrapInterval(errors, Statistic::Median), b = bootstrapInterval(errors, Statistic::Median);
    EXPECT_EQ(a.low, b.low);
    EXPECT_EQ(a.high, b.high);
    const double median = summarizeErrors(errors).median;
    EXPECT_LE(a.low, median);
    EXPECT_GE(a.high, median);
    EXPECT_LT(a.low, a.high);
    EXPECT_TRUE(std::isnan(bootstrapInterval({}, Statistic::Max).low));
}

// The discrepancy of the samples' rows and columns, against every band counted directly.
TEST(PatternDiscrepancy, EveryBandCountedDirectly) {
    struct Case {
        uint32_t width, height;
        int32_t samples;
    } cases[] = {{7, 3, 5}, {10, 10, 10}, {10, 10, 7}, {37, 100, 150}, {120, 260, 800}, {64, 1, 9}, {1, 50, 50}, {5, 5, 40}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " " + std::to_string(c.samples));
        const zelolun::SamplePattern p = zelolun::pixPowerSamplePattern(uint64_t(c.width) * c.height, c.samples);
        std::vector<uint32_t> xs, ys;
        for (uint32_t k = 0; k < p.count; ++k) {
            const uint64_t i = p.first + uint64_t(k) * p.step;
            xs.push_back(uint32_t(i % c.width));
            ys.push_back(uint32_t(i / c.width));
        }
        auto worst = [&](const std::vector<uint32_t>& v, uint32_t cells) {
            double d = 0;
            for (uint32_t a = 0; a < cells; ++a) {
                for (uint32_t b = a + 1; b <= cells; ++b) {
                    const double in = double(std::count_if(v.begin(), v.end(), [&](uint32_t x) { return x >= a && x < b; }));
                    d = std::max(d, std::fabs(in / v.size() - double(b - a) / cells));
                }
            }
            return d;
        };
        EXPECT_NEAR(patternDiscrepancy(c.width, c.height, c.samples), std::max(worst(xs, c.width), worst(ys, c.height)), 1e-12);
    }
    EXPECT_DOUBLE_EQ(patternDiscrepancy(720, 1280, 800), 143.0 / 720);
    // 800 samples in one column of 1440x3200: nearly every band of columns is off by its share.
    EXPECT_GT(patternDiscrepancy(1440, 3200, 800), 0.99);
    EXPECT_TRUE(std::isnan(patternDiscrepancy(10, 10, 0)));
}

}  // namespace
}  // namespace pixpower
