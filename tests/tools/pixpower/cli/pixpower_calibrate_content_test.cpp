// Calibrations made from a simulated panel's readings on the template's screens and on
// screens of mixed content, checked on screens the fit never saw.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/tools/support/calibration_trial.h"
#include "tests/tools/support/panel_simulator.h"
#include "tools/pixpower/calibration/calibration_screens.h"
#include "tests/tools/support/pixpower_run.h"
#include "tools/pixpower/base/error_stats.h"
#include "tools/pixpower/base/text_format.h"
#include "tools/pixpower/input/load_image.h"
#include "tools/pixpower/plot/png_writer.h"

namespace pixpower {
namespace {

void expectFiguresHold(const SimulatedPanel& panel, const std::map<int, LevelFigures>& figures, double median, double p95) {
    ASSERT_EQ(figures.size(), std::size(kLevels));
    for (const auto& [level, f] : figures) {
        SCOPED_TRACE(panel.name + " panel, level " + std::to_string(level));
        std::cout << panel.name << " panel at level " << level << ": on unseen screens median " << f.measured.median
                  << " %, p95 " << f.measured.p95 << " %, max " << f.measured.max << " %; the tool's held-out median "
                  << f.toolMedian << " %; from the template alone median " << f.templateOnly.median << " %, p95 "
                  << f.templateOnly.p95 << " %\n";
        EXPECT_LE(f.measured.median, median);
        EXPECT_LE(f.measured.p95, p95);
        EXPECT_NEAR(f.toolMedian, f.measured.median, 2.0);
    }
}

class CalibrateOnContent : public ::testing::TestWithParam<int> {};

TEST_P(CalibrateOnContent, HoldsOnScreensItNeverSaw) {
    const SimulatedPanel panel = GetParam() == 0 ? gammaPanel() : backlightPanel();
    TempDir dir;
    const Corpus corpus = mixedCorpus(dir, 360, 800);
    const std::map<int, LevelFigures> figures = calibrateAndCheck(panel, corpus, dir);
    if (GetParam() == 0) expectFiguresHold(panel, figures, 5, 12);
    else expectFiguresHold(panel, figures, 1.5, 3);
}

INSTANTIATE_TEST_SUITE_P(Panels, CalibrateOnContent, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& info) { return info.param == 0 ? "Gamma" : "Backlight"; });

// Panels whose power follows the level non-linearly, calibrated on the template's ladder
// and content at three levels: the one CAL.json holds at every level, measured or not, no
// estimate is at or below 0, and its between-levels figure is within a point of what the
// levels nobody measured get. A panel that does not add up is held to
// within a point of the best the device's model can do at each level.
class CalibrateAtEveryLevel : public ::testing::TestWithParam<int> {};

TEST_P(CalibrateAtEveryLevel, HoldsBetweenTheMeasuredLevels) {
    const SimulatedPanel panel = GetParam() == 0 ? curvedOledPanel() : GetParam() == 1 ? curvedLcdPanel() : nonAdditivePanel();
    TempDir dir;
    const Corpus corpus = mixedCorpus(dir, 360, 800);
    calibrateAndCheck(panel, corpus, dir);
    const std::string cal = dir.file("cal.json");
    const Outcome fit = run({"calibrate", "fit", "--by-level", "--format", "json", dir.file("readings.csv")});
    ASSERT_EQ(fit.status, 0) << fit.err;
    const nlohmann::json between = nlohmann::json::parse(fit.out)["between_levels"];
    ASSERT_TRUE(between["held_out"].is_object()) << between;
    const int32_t samples = nlohmann::json::parse(fileContents(cal))["arguments"]["sampling"].get<int32_t>();
    const std::optional<DeviceFloor> floors =
        GetParam() == 2 ? std::optional<DeviceFloor>(DeviceFloor(panel, corpus, dir, samples)) : std::nullopt;
    std::vector<double> unmeasured;
    for (int level : {10, 26, 50, 90, 128, 160, 200, 230, 255, 75, 180}) {
        SCOPED_TRACE(panel.name + " panel, level " + std::to_string(level));
        const ErrorStats e = errorOnCheck(panel, corpus, dir, cal, level);
        std::cout << panel.name << " panel at level " << level << ": median " << e.median << " %, p95 " << e.p95 << " %";
        if (GetParam() == 2) {
            const ErrorStats floor = floors->at(level);
            std::cout << "; the device's floor: median " << floor.median << " %, p95 " << floor.p95 << " %";
            EXPECT_LE(e.median, floor.median + 1);
            EXPECT_LE(e.p95, floor.p95 + 5);
        } else {
            EXPECT_LE(e.median, GetParam() == 0 ? 5 : 1.5);
            EXPECT_LE(e.p95, GetParam() == 0 ? 12 : 3);
        }
        std::cout << "\n";
        const std::vector<int>& ladder = levelLadder();
        if (std::find(ladder.begin(), ladder.end(), level) == ladder.end()) unmeasured.push_back(e.median);
    }
    const double unmeasuredMedian = summarizeErrors(unmeasured).median;
    std::cout << panel.name << ": between-levels figure, median " << between["held_out"]["median_error_percent"]
              << " %; the unmeasured levels' median " << unmeasuredMedian << " %\n";
    EXPECT_NEAR(between["held_out"]["median_error_percent"].get<double>(), unmeasuredMedian, 1.0);
}

INSTANTIATE_TEST_SUITE_P(Panels, CalibrateAtEveryLevel, ::testing::Values(0, 1, 2),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param == 0 ? "CurvedOled" : info.param == 1 ? "CurvedLcd" : "NonAdditive";
                         });

}  // namespace
}  // namespace pixpower

namespace pixpower {
namespace {

// A small readings file: the template at 255 and 128 from the gamma panel, and `content`
// of the mixed screens (120x260) at both levels, named relative to the file.
class CalibrateLevels : public ::testing::Test {
protected:
    std::string readings(size_t content, const std::string& extra = "") {
        const Outcome made = run({"calibrate", "screens", "--size", "120x260", dir_.file("screens")});
        EXPECT_EQ(made.status, 0) << made.err;
        const SimulatedPanel panel = gammaPanel();
        std::string rows = "# size: 120x260\nscreen,level,power\n";
        for (const char* name : {"white", "black", "red", "green", "blue", "grey-128", "yellow", "teal"}) {
            const RgbaImage screen = loadImage(dir_.file(std::string("screens/") + name + ".png"));
            for (int level : {255, 128}) rows += std::string(name) + "," + std::to_string(level) + "," + exactDouble(panel.power(screen, level)) + "\n";
        }
        std::filesystem::create_directories(dir_.file("shots"));
        for (size_t i = 0; i < content; ++i) {
            const RgbaImage screen = mixedScreen(120, 260, static_cast<uint32_t>(i));
            writePng(dir_.file("shots/" + std::to_string(i) + ".png"), screen);
            for (int level : {255, 128}) rows += "shots/" + std::to_string(i) + ".png," + std::to_string(level) + "," + exactDouble(panel.power(screen, level)) + "\n";
        }
        const std::string file = dir_.file("readings.csv");
        std::ofstream(file) << rows << extra;
        return file;
    }
    TempDir dir_;
};

// Content rows: found beside the readings file, named by line when missing or of
// another size; a name with no path or extension is still a template screen.
TEST_F(CalibrateLevels, ContentRowsAreImagesBesideTheReadings) {
    const std::string file = readings(12);
    const Outcome fit = run({"calibrate", "fit", "--format", "json", file});
    ASSERT_EQ(fit.status, 0) << fit.err;
    const nlohmann::json j = nlohmann::json::parse(fit.out);
    EXPECT_EQ(j["content"]["screens"].get<int>(), 12);
    EXPECT_EQ(j["content"]["held_out_by"], "leave-one-out");
    EXPECT_TRUE(j["content"]["held_out"]["median_error_percent"].is_number());
    EXPECT_EQ(j["recommended"]["level"].get<int>(), 255);
    EXPECT_TRUE(j["recommended"]["kept"].get<bool>());
    size_t content = 0;
    for (const nlohmann::json& s : j["screens"]) content += s["content"].get<bool>();
    EXPECT_EQ(content, 24u);

    writePng(dir_.file("shots/wide.png"), mixedScreen(130, 260, 1));
    struct Case {
        std::string row, error;
    } cases[] = {
        {"shots/none.png,255,300\n", dir_.file("readings.csv") + ": line 43: " + dir_.file("shots/none.png") + ": No such file"},
        {"shots/wide.png,255,300\n", dir_.file("readings.csv") + ": line 43: shots/wide.png is 130x260, not the 120x260 of the phone's screen"},
        {"whte,255,300\n", dir_.file("readings.csv") + ": line 43: unknown screen 'whte' (the screens are white, black"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        const Outcome r = run({"calibrate", "fit", readings(12, c.row)});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err.rfind("pixpower: " + c.error, 0), 0u) << r.err;
    }
}

// Without screens of the integrator's own the error on real screens is said to be
// unknown, and few of them make a warning.
TEST_F(CalibrateLevels, TheContentFigureSaysHowFirmItIs) {
    const Outcome none = run({"calibrate", "fit", readings(0)});
    ASSERT_EQ(none.status, 0) << none.err;
    EXPECT_NE(none.out.find("error on real screens: unknown. Uniform screens cannot show what averaging the channels"), std::string::npos) << none.out;
    const Outcome noneJson = run({"calibrate", "fit", "--format", "json", readings(0)});
    EXPECT_TRUE(nlohmann::json::parse(noneJson.out)["content"]["held_out"].is_null());
    const Outcome few = run({"calibrate", "fit", readings(6)});
    ASSERT_EQ(few.status, 0) << few.err;
    EXPECT_NE(few.err.find("pixpower: warning: at level 255: only 6 screens of your own make the held-out figure loose"),
              std::string::npos) << few.err;
}

// Each level's calibration from the readings at it; a saved one made level by level
// serves every level from the nearest measured one, in every estimating command.
TEST_F(CalibrateLevels, ByLevelCalibrationServesTheNearestLevel) {
    const std::string file = readings(12);
    const Outcome at128 = run({"calibrate", "fit", "--level", "128", "--format", "json", file});
    ASSERT_EQ(at128.status, 0) << at128.err;
    EXPECT_EQ(nlohmann::json::parse(at128.out)["recommended"]["level"].get<int>(), 128);
    const Outcome missing = run({"calibrate", "fit", "--level", "26", file});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("no readings at level 26 to calibrate (the readings are at levels 128, 255;"), std::string::npos) << missing.err;
    EXPECT_EQ(run({"calibrate", "fit", "--level", "128", "--by-level", file}).status, 2);

    const std::string cal = dir_.file("cal.json");
    const Outcome byLevel = run({"calibrate", "fit", "--by-level", "--format", "json", "--write", cal, file});
    ASSERT_EQ(byLevel.status, 0) << byLevel.err;
    const nlohmann::json report = nlohmann::json::parse(byLevel.out);
    ASSERT_EQ(report["by_level"].size(), 2u);
    const std::string java = report["java_side"].get<std::string>();
    EXPECT_NE(java.find("private static final int[] LEVELS = {128, 255};"), std::string::npos) << java;
    EXPECT_NE(java.find("ExtBatteryStats.nativeSetParam(SAMPLES, a[0], a[1], a[2], a[3], a[4], a[5]);"), std::string::npos) << java;

    const nlohmann::json saved = nlohmann::json::parse(fileContents(cal));
    ASSERT_EQ(saved["by_level"][0]["level"].get<int>(), 128);
    ASSERT_EQ(saved["by_level"][1]["level"].get<int>(), 255);
    // Between 128 and 255 each argument is interpolated linearly; at and below 128, 128's stand.
    auto flags = [&](int level) {
        const nlohmann::json& lo = saved["by_level"][0]["arguments"];
        const nlohmann::json& hi = saved["by_level"][1]["arguments"];
        const double t = level <= 128 ? 0 : double(level - 128) / double(255 - 128);
        std::vector<std::string> f = {"--samples", std::to_string(lo["sampling"].get<int>())};
        for (const char* key : {"self", "white", "black", "red", "green", "blue"}) {
            const double a = lo[key].get<double>(), b = hi[key].get<double>();
            f.push_back(std::string("--") + key);
            f.push_back(exactDouble(t == 0 ? a : a + (b - a) * t));
        }
        return f;
    };
    const std::string image = dir_.file("shots/3.png");
    for (int level : {255, 192, 191, 129, 128, 100, 1}) {
        SCOPED_TRACE(level);
        const Outcome withFile = run({"--calibration", cal, "--level", std::to_string(level), "--format", "json", image});
        std::vector<std::string> args = flags(level);
        for (const std::string& a : {std::string("--level"), std::to_string(level), std::string("--format"), std::string("json"), image}) args.push_back(a);
        const Outcome withFlags = run(args);
        ASSERT_EQ(withFile.status, 0) << withFile.err;
        const std::string expected = level <= 128 ? "128" : level == 255 ? "255" : "128;255";
        EXPECT_EQ(nlohmann::json::parse(withFile.out)[0]["parameters"]["calibrated_levels"], expected);
        EXPECT_EQ(withoutCalibrationSource(nlohmann::json::parse(withFile.out)),
                  withoutCalibrationSource(nlohmann::json::parse(withFlags.out)));
    }
    const Outcome table = run({"--calibration", cal, "--level", "200", image});
    EXPECT_NE(table.out.find("calibration: " + cal + ", made for 120x260 at levels 128, 255; at level 200, between the calibrations at 128 and 255\n"), std::string::npos)
        << table.out;
    // A timeline's levels file crossing levels: each stretch by its level's calibration, as
    // an estimate at that level, and the report says which levels were calibrated.
    std::ofstream(dir_.file("series.csv")) << "seconds,image\n0,shots/3.png\n4,\n";
    std::ofstream(dir_.file("levels.csv")) << "seconds,level\n0,255\n2,100\n";
    const nlohmann::json t = timelineJson({"--calibration", cal, "--levels", dir_.file("levels.csv"), dir_.file("series.csv")});
    ASSERT_EQ(t[0]["frames"].size(), 2u);
    ASSERT_EQ(t[0]["parameters"]["by_level"].size(), 2u);
    EXPECT_EQ(t[0]["parameters"]["by_level"][0]["level"].get<int>(), 128);
    for (const nlohmann::json& f : t[0]["frames"]) {
        const int level = f["level"].get<int>();
        const Outcome e = run({"--calibration", cal, "--level", std::to_string(level), "--format", "json", image});
        EXPECT_EQ(f["sampled"].get<double>(), nlohmann::json::parse(e.out)[0]["sampled"].get<double>()) << level;
    }
}

// A calibration for one level, asked for by --level over readings at two, says so in its
// file with its error at the other; used at another level it is warned about with that
// error where the readings measured the level, and not at its own.
TEST_F(CalibrateLevels, AOneLevelCalibrationIsWarnedAboutElsewhere) {
    const std::string file = readings(12);
    const std::string cal = dir_.file("one.json");
    const Outcome fit = run({"calibrate", "fit", "--level", "255", "--write", cal, file});
    ASSERT_EQ(fit.status, 0) << fit.err;
    const nlohmann::json saved = nlohmann::json::parse(fileContents(cal));
    EXPECT_EQ(saved["level"], 255);
    EXPECT_FALSE(saved.contains("by_level"));
    ASSERT_EQ(saved["at_other_levels"].size(), 1u);
    const nlohmann::json& at128 = saved["at_other_levels"][0];
    EXPECT_EQ(at128["level"], 128);
    EXPECT_GT(at128["median_percent"].get<double>(), 0);
    EXPECT_GE(at128["p95_percent"].get<double>(), at128["median_percent"].get<double>());

    const std::string image = dir_.file("shots/3.png");
    EXPECT_EQ(run({"--calibration", cal, image}).err, "") << "at its own level";
    const Outcome elsewhere = run({"--calibration", cal, "--level", "128", image});
    EXPECT_EQ(elsewhere.status, 0);
    EXPECT_NE(elsewhere.err.find("pixpower: warning: " + cal + " was fitted at level 255 and is used at level 128 (its "
                                 "error on the readings there: 128: " + rounded(at128["median_percent"].get<double>(), 1) +
                                 " % median, " + rounded(at128["p95_percent"].get<double>(), 1) + " % p95); a calibration "
                                 "holds at its own level"),
              std::string::npos) << elsewhere.err;
    // A timeline whose levels go where nobody measured: said once, with the levels.
    std::ofstream(dir_.file("series.csv")) << "seconds,image\n0,shots/3.png\n4,\n";
    std::ofstream(dir_.file("levels.csv")) << "seconds,level\n0,255\n2,100\n3,60\n";
    const Outcome timeline = run({"timeline", "--calibration", cal, "--levels", dir_.file("levels.csv"), dir_.file("series.csv")});
    EXPECT_EQ(timeline.status, 0) << timeline.err;
    EXPECT_NE(timeline.err.find(cal + " was fitted at level 255 and is used at levels 60, 100; a calibration holds"),
              std::string::npos) << timeline.err;
    // Made level by level, as by default from readings at two levels: nothing to say.
    const std::string both = dir_.file("both.json");
    ASSERT_EQ(run({"calibrate", "fit", "--write", both, file}).status, 0);
    EXPECT_EQ(nlohmann::json::parse(fileContents(both))["by_level"].size(), 2u);
    EXPECT_EQ(run({"--calibration", both, "--level", "128", image}).err, "");
}

// A calibration file made level by level is refused where it cannot be what the Java
// side does: a level twice, outside 1 to 255, or counts that differ.
TEST_F(CalibrateLevels, ByLevelFilesAreChecked) {
    const std::string a = "{\"sampling\": 1500, \"self\": 100, \"white\": 700, \"black\": 100, \"red\": 300, \"green\": 350, \"blue\": 450}";
    const std::string other = "{\"sampling\": 800, \"self\": 100, \"white\": 700, \"black\": 100, \"red\": 300, \"green\": 350, \"blue\": 450}";
    writePng(dir_.file("shot.png"), mixedScreen(120, 260, 2));
    struct Case {
        std::string levels, error;
    } cases[] = {
        {"[{\"level\": 26, \"arguments\": " + a + "}, {\"level\": 26, \"arguments\": " + a + "}]", "level 26 is given twice in \"by_level\""},
        {"[{\"level\": 0, \"arguments\": " + a + "}]", "\"by_level\"[0] has no \"level\": a whole number from 1 to 255"},
        {"[{\"level\": 26.5, \"arguments\": " + a + "}]", "\"by_level\"[0] has no \"level\": a whole number from 1 to 255"},
        {"[{\"level\": 26, \"arguments\": " + other + "}]", "\"by_level\"[0] samples 800 where \"arguments\" samples 1500: the Java side passes one count at every level"},
        {"[]", "\"by_level\" is not an array of levels"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.levels);
        const std::string cal = dir_.file("cal.json");
        std::ofstream(cal) << "{\"arguments\": " << a << ", \"by_level\": " << c.levels << "}";
        const Outcome r = run({"--calibration", cal, dir_.file("shot.png")});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "pixpower: " + cal + ": " + c.error + "\n");
    }
    // One made for one level names it, once, and what it costs elsewhere at other levels.
    const std::pair<std::string, std::string> oneLevel[] = {
        {", \"level\": 0", "\"level\" is not a whole number from 1 to 255"},
        {", \"level\": 255, \"by_level\": [{\"level\": 26, \"arguments\": " + a + "}]",
         "\"level\" names one level, and \"by_level\" holds several: which one serves is not told"},
        {", \"level\": 255, \"at_other_levels\": [{\"level\": 255, \"median_percent\": 1, \"p95_percent\": 2}]",
         "\"at_other_levels\"[0] is the calibration's own level 255"},
        {", \"level\": 255, \"at_other_levels\": [{\"level\": 26, \"median_percent\": -1, \"p95_percent\": 2}]",
         "\"at_other_levels\"[0] has no percent \"median_percent\" of 0 or more"},
        {", \"level\": 255, \"at_other_levels\": {}", "\"at_other_levels\" is not an array of levels"},
    };
    for (const auto& [rest, error] : oneLevel) {
        SCOPED_TRACE(rest);
        const std::string cal = dir_.file("one.json");
        std::ofstream(cal) << "{\"arguments\": " << a << rest << "}";
        const Outcome r = run({"--calibration", cal, dir_.file("shot.png")});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "pixpower: " + cal + ": " + error + "\n");
    }
    // A level written as a decimal number is still that level, as other programs write it.
    const std::string decimal = dir_.file("decimal.json");
    std::ofstream(decimal) << "{\"arguments\": " << a << ", \"by_level\": [{\"level\": 26.0, \"arguments\": " << a << "}]}";
    EXPECT_EQ(run({"--calibration", decimal, dir_.file("shot.png")}).status, 0);
}

}  // namespace
}  // namespace pixpower

