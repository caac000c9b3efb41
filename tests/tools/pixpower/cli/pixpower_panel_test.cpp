// The panel model: fitted from a simulated panel's readings on the panel template and on
// screens of mixed content, checked against the panel's truth on screens it never saw; its
// file, its figure in the estimate, the timeline and the power map; and the device's
// calibration derived from it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/tools/support/panel_trial.h"
#include "tests/tools/support/timeline_fixture.h"
#include "tools/pixpower/base/text_format.h"
#include "tools/pixpower/calibration/calibration_file.h"
#include "tools/pixpower/calibration/calibration_screens.h"
#include "tools/pixpower/panel/panel_file.h"

namespace pixpower {
namespace {

const int kCheckLevels[] = {10, 50, 128, 200, 255};

// Four panels: an additive OLED-like one, one that does not add up (its own tone curves
// steepening at low levels, channels together drawing less, an IR drop), an LCD, and a
// PenTile-like OLED (subpixels losing efficiency with current, a brightness table with a
// kink).
// Their panel figure holds within 1 % median and 3 % p95 at every level a phone is at, the
// model's own held-out figure says so within a point, and the device's calibration derived
// from it comes within a point of the best the device can do.
class PanelModelHolds : public ::testing::TestWithParam<int> {};

TEST_P(PanelModelHolds, OnScreensItNeverSaw) {
    const SimulatedPanel panels[] = {curvedOledPanel(), nonAdditivePanel(), curvedLcdPanel(), pentileOledPanel(), limitedOledPanel()};
    const SimulatedPanel& panel = panels[GetParam()];
    TempDir dir;
    const Corpus corpus = mixedCorpus(dir, 360, 800);
    const PanelTrial trial = fitPanelTrial(panel, corpus, dir);
    ASSERT_TRUE(trial.report.is_object());
    // The device's model adds its pixels up: a brightness limit it cannot follow, and the
    // calibration derived for it may be refused as not sane (never written wild).
    std::string refused;
    const std::string cal = deriveFromPanelTrial(trial, corpus, dir, panel.limit > 0 ? &refused : nullptr);
    if (!refused.empty()) std::cout << panel.name << ": the derived calibration is refused: " << refused;
    const int32_t samples =
        cal.empty() ? 0 : nlohmann::json::parse(fileContents(cal))["arguments"]["sampling"].get<int32_t>();
    const std::optional<DeviceFloor> floors =
        cal.empty() ? std::nullopt : std::optional<DeviceFloor>(std::in_place, panel, corpus, dir, samples);
    for (int level : kCheckLevels) {
        SCOPED_TRACE(panel.name + " panel, level " + std::to_string(level));
        const ErrorStats e = panelErrorOnCheck(panel, corpus, dir, trial.panel, level);
        EXPECT_LE(e.median, 1.0);
        EXPECT_LE(e.p95, 3.0);
        for (const nlohmann::json& l : trial.report["by_level"]) {
            if (l["level"] != level || !l["held_out"].is_object()) continue;
            EXPECT_NEAR(l["held_out"]["median_error_percent"].get<double>(), e.median, 1.0);
        }
        std::cout << panel.name << " at " << level << ": panel median " << e.median << " %, p95 " << e.p95 << " %";
        if (floors) {
            const ErrorStats device = errorOnCheck(panel, corpus, dir, cal, level), floor = floors->at(level);
            std::cout << "; the device from it " << device.median << " %, its floor " << floor.median << " %";
            EXPECT_LE(device.median, floor.median + 1.0);
        }
        std::cout << "\n";
    }
    // At levels nobody measured the model holds as well (but on the PenTile panel across its
    // brightness table's kink, which no model of the levels either side can know), and the
    // between-levels figures say how well: each unmeasured level's error is within a point of
    // the larger of the figures of the measured levels either side, each left out in turn.
    std::map<int, double> leftOut;
    for (const nlohmann::json& l : trial.report["by_level"]) {
        if (l.contains("left_out")) leftOut[l["level"].get<int>()] = l["left_out"]["median_error_percent"].get<double>();
    }
    ASSERT_TRUE(trial.report["between_levels"].is_object());
    const std::vector<int> measured = {10, 16, 26, 40, 64, 90, 128, 160, 200, 255};
    for (int level : {37, 50, 77, 143, 217}) {
        SCOPED_TRACE(panel.name + " panel, unmeasured level " + std::to_string(level));
        const ErrorStats e = panelErrorOnCheck(panel, corpus, dir, trial.panel, level);
        const auto above = std::upper_bound(measured.begin(), measured.end(), level);
        double said = 0;
        for (int side : {*(above - 1), *above}) said = std::max(said, leftOut.count(side) ? leftOut[side] : 0.0);
        std::cout << panel.name << " at unmeasured " << level << ": panel median " << e.median << " %, p95 " << e.p95
                  << " %; the levels either side left out say " << said << " %\n";
        EXPECT_NEAR(said, e.median, 1.0);
        if (panel.kink > 0 && level > 128 && level < 160) continue;
        EXPECT_LE(e.median, 1.0);
        EXPECT_LE(e.p95, 3.0);
    }
}

std::string panelName(const ::testing::TestParamInfo<int>& info) {
    const char* names[] = {"AdditiveOled", "NonAdditiveOled", "Lcd", "PentileOled", "LimitedOled"};
    return names[info.param];
}
INSTANTIATE_TEST_SUITE_P(Panels, PanelModelHolds, ::testing::Values(0, 1, 2, 3, 4), panelName);

// A small model of one level, a file of it and the screens it is tried on.
// A panel whose backlight follows the content by zones draws what the model cannot follow:
// calibrate panel says how far off the model is on the integrator's own screens, the file
// keeps it, and every figure from the model says so; a panel it follows is not warned of.
TEST(PanelBeyondTheModel, ALocalDimmingPanelIsSaidToBeBeyondIt) {
    SimulatedPanel dimming = curvedLcdPanel();
    dimming.name = "local-dimming";
    dimming.dimmingZones = 4;
    for (const bool beyond : {true, false}) {
        const SimulatedPanel panel = beyond ? dimming : curvedLcdPanel();
        SCOPED_TRACE(panel.name);
        TempDir dir;
        const Corpus corpus = mixedCorpus(dir, 120, 260);
        const PanelTrial trial = fitPanelTrial(panel, corpus, dir);
        ASSERT_TRUE(trial.report.is_object());
        const nlohmann::json saved = nlohmann::json::parse(fileContents(trial.panel));
        ASSERT_TRUE(saved["held_out_on_your_screens"].is_object());
        const double median = saved["held_out_on_your_screens"]["median_percent"].get<double>();
        std::cout << panel.name << ": the model's held-out error on the own screens " << median << " % (median)\n";
        const std::string said = "far above a power monitor's noise";
        EXPECT_EQ(trial.warnings.find(said) != std::string::npos, beyond) << trial.warnings;
        EXPECT_EQ(median > kCannotFollow, beyond) << median;
        const std::string check = corpus.check[0][0] == '/' ? corpus.check[0] : dir.file(corpus.check[0]);
        const Outcome used = run({"--panel", trial.panel, check});
        EXPECT_EQ(used.status, 0) << used.err;
        EXPECT_EQ(used.err.find(trial.panel + ": the panel model is " + rounded(median, 1) + " % off your own screens") !=
                      std::string::npos,
                  beyond)
            << used.err;
    }
}

class PanelFile : public ::testing::Test {
protected:
    // The readings and the model, made once for the suite (a fit of seconds, of minutes under
    // valgrind) and copied into each test's own folder, which the test then uses as its own.
    static void SetUpTestSuite() {
        made_ = new TempDir;
        const TempDir& dir = *made_;
        const Outcome screens = run({"calibrate", "screens", "--panel", "--size", "40x60", dir.file("screens")});
        ASSERT_EQ(screens.status, 0) << screens.err;
        // A panel read exactly at two levels: the template's rows at 255 and 26.
        const SimulatedPanel panel = nonAdditivePanel();
        std::string rows = "# size: 40x60\nscreen,level,power\n";
        std::istringstream lines(fileContents(dir.file("screens/measurements.csv")));
        std::string line;
        while (std::getline(lines, line)) {
            if (line.empty() || line[0] == '#' || line == "screen,level,power") continue;
            const std::string name = line.substr(0, line.find(','));
            const int level = std::stoi(line.substr(line.find(',') + 1));
            if (level != 255 && level != 26) continue;
            rows += name + "," + std::to_string(level) + "," +
                    exactDouble(panel.power(loadImage(dir.file("screens/" + name + ".png")), level)) + "\n";
        }
        std::ofstream(dir.file("readings.csv")) << rows;
        const Outcome fit = run({"calibrate", "panel", "--write", dir.file("panel.json"), dir.file("readings.csv")});
        ASSERT_EQ(fit.status, 0) << fit.err;
        madeErr_ = new std::string(fit.err);
    }
    static void TearDownTestSuite() {
        delete made_;
        made_ = nullptr;
        delete madeErr_;
        madeErr_ = nullptr;
    }
    void SetUp() override {
        ASSERT_NE(made_, nullptr);
        ASSERT_NE(madeErr_, nullptr) << "the suite's panel was not made";
        std::filesystem::copy(made_->path(), dir_.path(), std::filesystem::copy_options::recursive);
        fitErr_ = *madeErr_;
    }
    TempDir dir_;
    std::string fitErr_;

private:
    static TempDir* made_;
    static std::string* madeErr_;
};
TempDir* PanelFile::made_ = nullptr;
std::string* PanelFile::madeErr_ = nullptr;

TEST_F(PanelFile, ReadsBackWhatItWrote) {
    const SavedPanel saved = readPanelFile(dir_.file("panel.json"));
    EXPECT_EQ(saved.model.measuredLevels(), (std::vector<int>{26, 255}));
    ASSERT_TRUE(saved.size.has_value());
    EXPECT_EQ(*saved.size, std::make_pair(40u, 60u));
    // Written again, the same text; every figure the same to the last bit.
    EXPECT_EQ(panelFileText("again.json", saved), fileContents(dir_.file("panel.json")));
    const RgbaImage light = appScreen(40, 60, lightAppTheme());
    const PanelModel refitted = readPanelFile(dir_.file("panel.json")).model;
    for (int level : {0, 26, 100, 255}) EXPECT_EQ(saved.model.power(light, level), refitted.power(light, level)) << level;
}

// A brightness limit bends the frame's power at its knee and nowhere else: below it the
// model without the limit to the last bit, continuous through it, `beyond` of the slope past
// it; written as version 2 and read back the same, while a model without one stays version 1.
TEST_F(PanelFile, ALimitBendsTheFramesPowerAtItsKnee) {
    nlohmann::json limited = nlohmann::json::parse(fileContents(dir_.file("panel.json")));
    EXPECT_EQ(limited["version"], 1);
    limited["version"] = 2;
    limited["levels"][1]["limit"] = {{"load", 0.4}, {"beyond", 0.25}};
    std::ofstream(dir_.file("limited.json")) << limited.dump();
    const SavedPanel saved = readPanelFile(dir_.file("limited.json"));
    const PanelModel plain = readPanelFile(dir_.file("panel.json")).model;
    const std::string text = panelFileText("limited.json", saved);
    EXPECT_EQ(nlohmann::json::parse(text)["version"], 2);
    EXPECT_EQ(panelFileText("again.json", readPanelFile(dir_.file("limited.json"))), text);
    const double white = saved.model.pixelPower(1, 255, 255, 255);
    ASSERT_GT(white, 0);
    for (double load : {0.0, 0.1, 0.25, 0.4}) {
        EXPECT_EQ(saved.model.framePower(1, load * white), plain.framePower(1, load * white)) << load;
    }
    const double atKnee = plain.framePower(1, 0.4 * white), step = 1e-6 * white;
    EXPECT_NEAR(saved.model.framePower(1, 0.4 * white + step), atKnee, 2 * step);
    for (double load : {0.5, 0.8, 1.0, 1.2}) {
        const double x = load * white;
        EXPECT_NEAR(saved.model.framePower(1, x) - atKnee, 0.25 * (x - 0.4 * white), 1e-9 * white) << load;
    }
    // A whole screen of white draws what the curve says at a load of 1, and the other
    // level has no limit.
    const RgbaImage whiteScreen = uniformScreen(40, 60, Colour{255, 255, 255});
    EXPECT_NEAR(saved.model.power(whiteScreen, 255), saved.model.framePower(1, white), 1e-9 * white);
    EXPECT_EQ(saved.model.power(whiteScreen, 26), plain.power(whiteScreen, 26));
}

// Levels whose white draws `white(level)` per pixel, each channel a straight line to its
// share of it, over a black of 30.
PanelModel modelOfWhites(const std::vector<int>& levels, const std::function<double(int)>& white) {
    std::vector<PanelLevel> list;
    for (int level : levels) {
        PanelLevel l;
        l.level = level;
        l.black = 30;
        const double shares[3] = {0.25, 0.3, 0.45};
        for (int c = 0; c < 3; ++c) l.curves[c].points = {{255, shares[c] * white(level)}};
        list.push_back(l);
    }
    return PanelModel(list);
}

// Between two measured levels the power above black follows how white's does across all
// of them (a curve through every level, monotone between them): a power law as before,
// a brightness table with a kink bent towards it, and no level's own figure moved.
TEST(PanelBlend, BetweenLevelsItFollowsWhitesCurveThroughEveryLevel) {
    const std::vector<int> levels = {40, 90, 128, 160, 255};
    const RgbaImage grey = uniformScreen(8, 8, Colour{128, 128, 128});
    const PanelModel powerLaw = modelOfWhites(levels, [](int l) { return 600 * std::pow(l / 255.0, 1.3); });
    const PanelModel twoLevels({powerLaw.levels()[2], powerLaw.levels()[3]});
    for (int level = 129; level < 160; ++level) {
        EXPECT_NEAR(powerLaw.power(grey, level), twoLevels.power(grey, level), 1e-12 * twoLevels.power(grey, level)) << level;
    }
    // Emission as the level to 1.2 up to 140, steeper (1.8) past it.
    auto kinked = [](int l) { return l <= 140 ? std::pow(l / 140.0, 1.2) * 300 : std::pow(l / 140.0, 1.8) * 300; };
    const PanelModel kink = modelOfWhites(levels, kinked);
    const PanelModel chord({kink.levels()[2], kink.levels()[3]});
    for (size_t i = 0; i < levels.size(); ++i) EXPECT_EQ(kink.power(grey, levels[i]), PanelModel({kink.levels()[i]}).power(grey, levels[i]));
    const double truth = 30 + kinked(143) * kink.pixelPower(2, 128, 128, 128) / kink.pixelPower(2, 255, 255, 255);
    const double bent = kink.power(grey, 143), straight = chord.power(grey, 143);
    EXPECT_LT(std::fabs(bent - truth), 0.75 * std::fabs(straight - truth)) << bent << " " << straight << " " << truth;
    double previous = kink.power(grey, 40);
    for (int level = 41; level <= 255; ++level) {
        const double p = kink.power(grey, level);
        EXPECT_GT(p, previous) << level;
        previous = p;
    }
}

TEST_F(PanelFile, BetweenLevelsItIsContinuousAndBeyondThemItStands) {
    const PanelModel model = readPanelFile(dir_.file("panel.json")).model;
    const RgbaImage light = appScreen(40, 60, lightAppTheme());
    EXPECT_EQ(model.power(light, 10), model.power(light, 26));
    EXPECT_EQ(model.power(light, 0), model.power(light, 26));
    // At a measured level, that level's model alone: the blend takes no part.
    EXPECT_EQ(model.power(light, 255), PanelModel({model.levels()[1]}).power(light, 255));
    EXPECT_EQ(model.power(light, 26), PanelModel({model.levels()[0]}).power(light, 26));
    double previous = model.power(light, 26);
    for (int level = 27; level <= 255; ++level) {
        const double p = model.power(light, level);
        EXPECT_GT(p, previous) << level;  // this panel draws more at every higher level
        EXPECT_LT(p - previous, 0.05 * previous) << level;
        previous = p;
    }
    EXPECT_NEAR(model.power(light, 254), model.power(light, 255), 0.01 * model.power(light, 255));
}

TEST_F(PanelFile, SharesAddUpToThePowerAboveBlack) {
    const PanelModel model = readPanelFile(dir_.file("panel.json")).model;
    const RgbaImage light = appScreen(40, 60, lightAppTheme());
    for (int level : {26, 90, 255}) {
        const PowerShares s = model.shares(light, level);
        ASSERT_EQ(s.share.size(), 40u * 60u);
        EXPECT_NEAR(s.total, model.power(light, level) - model.blackPower(level), 1e-9 * model.power(light, level)) << level;
    }
}

TEST_F(PanelFile, TooFewReadingsAreSaid) {
    // Two levels and no screens of the integrator's own: no content figure, said.
    EXPECT_NE(fitErr_.find("no screens of your own"), std::string::npos) << fitErr_;
    // Only black and the primaries at one level: the curves are guesses, and no level
    // measures the channels together or the frame-wide term.
    std::ofstream(dir_.file("few.csv")) << "screen,level,power\nblack,255,50\nred,255,150\ngreen,255,180\nblue,255,300\n"
                                           "white,255,560\nblack,128,45\n";
    const Outcome few = run({"calibrate", "panel", dir_.file("few.csv")});
    EXPECT_EQ(few.status, 0) << few.err;
    for (const char* said : {"channels lit together", "frame-wide term is left out", "level 128: no reading of red at 255"}) {
        EXPECT_NE(few.err.find(said), std::string::npos) << said << "\n" << few.err;
    }
    // A level without black is left out; no level with black is no model at all.
    std::ofstream(dir_.file("noblack.csv")) << "screen,level,power\nwhite,255,560\nred,255,150\n";
    const Outcome none = run({"calibrate", "panel", dir_.file("noblack.csv")});
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.err.find("no level has a reading of black"), std::string::npos) << none.err;
}

// Files that are no panel model are refused with one line that names the file and what
// is wrong, before anything is estimated.
TEST_F(PanelFile, BrokenFilesAreRefused) {
    nlohmann::json good = nlohmann::json::parse(fileContents(dir_.file("panel.json")));
    struct Case {
        const char* name;
        std::function<void(nlohmann::json&)> spoil;
        const char* said;
    };
    const Case cases[] = {
        {"format", [](nlohmann::json& j) { j["format"] = "cal"; }, "no \"format\""},
        {"version", [](nlohmann::json& j) { j["version"] = 3; }, "version 3: this pixpower reads versions 1 to 2"},
        {"limit-in-1", [](nlohmann::json& j) { j["levels"][1]["limit"] = {{"load", 0.5}, {"beyond", 0.3}}; },
         "[\"limit\"]: a brightness limit is version 2's, and the file says version 1"},
        {"knee", [](nlohmann::json& j) { j["version"] = 2, j["levels"][1]["limit"] = {{"load", 0}, {"beyond", 0.3}}; },
         "[\"limit\"][\"load\"] is no number from 0.01 to 1"},
        {"beyond", [](nlohmann::json& j) { j["version"] = 2, j["levels"][1]["limit"] = {{"load", 0.5}, {"beyond", 1.5}}; },
         "[\"limit\"][\"beyond\"] is no number from 0 to 1"},
        {"limit-parts", [](nlohmann::json& j) { j["version"] = 2, j["levels"][1]["limit"] = {{"load", 0.5}}; },
         "has no \"beyond\""},
        {"level", [](nlohmann::json& j) { j["levels"][0]["level"] = 300; }, "\"levels\"[0][\"level\"] is no number from 0 to 255"},
        {"twice", [](nlohmann::json& j) { j["levels"][1]["level"] = j["levels"][0]["level"]; }, "is given twice"},
        {"points", [](nlohmann::json& j) { j["levels"][0]["curves"]["red"]["points"][0][0] = 255; }, "not ascending"},
        {"form", [](nlohmann::json& j) { j["levels"][0]["curves"]["green"]["form"] = "spline"; }, "[\"form\"] is none of"},
        {"drop", [](nlohmann::json& j) { j["levels"][0]["drop"] = 1.5; }, "[\"drop\"] is no number from -1 to 0.99"},
        {"exponent", [](nlohmann::json& j) { j["levels"][0]["curves"]["blue"]["exponent"] = 1e300; }, "[\"exponent\"] is no number"},
        {"shape", [](nlohmann::json& j) { j["levels"][0]["curves"]["blue"]["shape_level"] = 77; }, "from level 77"},
        {"missing", [](nlohmann::json& j) { j["levels"][0].erase("together"); }, "has no \"together\""},
        {"levels", [](nlohmann::json& j) { j["levels"] = nlohmann::json::array(); }, "\"levels\" is no array of 1 to 256"},
        {"held-out", [](nlohmann::json& j) { j["held_out_on_your_screens"] = {{"readings", 3}, {"median_percent", -1}, {"p95_percent", 2}}; },
         "\"held_out_on_your_screens\"[\"median_percent\"] is no number from 0"},
        {"held-out-count", [](nlohmann::json& j) { j["held_out_on_your_screens"] = {{"readings", 2.5}, {"median_percent", 1}, {"p95_percent", 2}}; },
         "\"held_out_on_your_screens\"[\"readings\"] is not a whole number"},
        // Models no panel can be, though every value is in its range.
        {"swapped", [](nlohmann::json& j) { std::swap(j["levels"][0], j["levels"][1]); },
         "\"levels\"[1]: level 26 comes after level 255; the levels go in ascending order"},
        {"own-shape", [](nlohmann::json& j) { j["levels"][1]["curves"]["red"]["shape_level"] = 255; },
         "level 255's red curve takes its shape from its own level"},
        {"below-nothing", [](nlohmann::json& j) { j["levels"][1]["black"] = -300; },
         "\"levels\"[1] (level 255): a uniform black screen would draw -300.0, and a panel draws no less than 0"},
        {"together", [](nlohmann::json& j) {
             for (auto& l : j["levels"]) {
                 for (const char* k : {"product", "geometric"}) {
                     for (auto& term : l["together"][k]) term = -1000;
                 }
                 l["together"]["all_three"] = -1000;
             }
         },
         "\"levels\"[0] (level 26): a uniform white screen would draw "},
    };
    for (const Case& c : cases) {
        nlohmann::json spoiled = good;
        c.spoil(spoiled);
        const std::string file = dir_.file(std::string("broken-") + c.name + ".json");
        std::ofstream(file) << spoiled.dump();
        const Outcome r = run({"--panel", file, dir_.file("screens/white.png")});
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_EQ(r.out, "") << c.name;
        EXPECT_EQ(r.err.rfind("pixpower: " + file + ": ", 0), 0u) << c.name << ": " << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << c.name << ": " << r.err;
    }
    std::ofstream(dir_.file("not.json")) << "{\"format\": ";
    EXPECT_NE(run({"--panel", dir_.file("not.json"), dir_.file("screens/white.png")}).err.find("not json"), std::string::npos);
}

// A readings file whose name is not UTF-8 (a name is bytes): the json report holds it with
// the bad byte replaced, rather than the run ending in an abort.
TEST_F(PanelFile, ANameThatIsNotUtf8IsWrittenReplaced) {
    const std::string odd = dir_.file("readings-\xff.csv");
    std::filesystem::copy_file(dir_.file("readings.csv"), odd);
    const Outcome r = run({"calibrate", "panel", "--format", "json", odd});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(nlohmann::json::parse(r.out)["readings"], dir_.file("readings-\xef\xbf\xbd.csv"));
}

// A first figure of 0 (a display rail that reads 0 for black) has no percentage: the
// comparison says so and gives the change in the unit, and --max-increase fails any rise
// rather than passing it by arithmetic; the same for a timeline's energy.
TEST_F(PanelFile, ABudgetAgainstNothingFailsAnyRise) {
    nlohmann::json zero = nlohmann::json::parse(fileContents(dir_.file("panel.json")));
    for (auto& l : zero["levels"]) l["black"] = 0;
    zero["black_curve"]["offset"] = 0;
    zero["black_curve"]["scale"] = 0;
    const std::string panel = dir_.file("zero.json");
    std::ofstream(panel) << zero.dump();
    const std::string black = dir_.file("screens/black.png"), white = dir_.file("screens/white.png");
    const Outcome r = run({"--panel", panel, "--compare", "--max-increase", "10", black, white});
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_NE(r.err.find("pixpower: over budget: " + white + " draws +"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("any rise is above --max-increase 10"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("(% undefined)"), std::string::npos) << r.out;
    EXPECT_EQ(run({"--panel", panel, "--max-increase", "10", white, black}).status, 0);
    const nlohmann::json json = nlohmann::json::parse(run({"--panel", panel, "--compare", "--format", "json", black, white}).out);
    EXPECT_TRUE(json[1]["vs_first"]["panel_percent"].is_null());
    EXPECT_GT(json[1]["vs_first"]["panel"].get<double>(), 0);

    writeRecording(dir_.file("black.mkv"), "ffv1", AVRational{1, 10}, frames(kBlack, 0, 10), 40, 60);
    writeRecording(dir_.file("white.mkv"), "ffv1", AVRational{1, 10}, frames(kWhite, 0, 10), 40, 60);
    const Outcome flows = run({"timeline", "--panel", panel, "--max-increase", "10", dir_.file("black.mkv"), dir_.file("white.mkv")});
    EXPECT_EQ(flows.status, 3) << flows.err;
    EXPECT_NE(flows.out.find("(% undefined)"), std::string::npos) << flows.out;
}

// The estimate's panel column: the model's power of each screen, beside the device's, in
// every format; --max-power then applies to it.
TEST_F(PanelFile, TheEstimateSetsThePanelBesideTheDevice) {
    const std::string light = dir_.file("light.png"), dark = dir_.file("dark.png");
    writePng(light, appScreen(40, 60, lightAppTheme()));
    writePng(dark, appScreen(40, 60, darkAppTheme()));
    const PanelModel model = readPanelFile(dir_.file("panel.json")).model;
    const Outcome json = run({"--panel", dir_.file("panel.json"), "--level", "90", "--format", "json", "--compare", light, dark});
    ASSERT_EQ(json.status, 0) << json.err;
    const nlohmann::json records = nlohmann::json::parse(json.out);
    EXPECT_EQ(records[0]["panel"].get<double>(), model.power(loadImage(light), 90));
    EXPECT_EQ(records[1]["panel"].get<double>(), model.power(loadImage(dark), 90));
    // Under the device's built-in defaults its figures are in no unit: nothing against the
    // panel's; calibrated, the difference.
    EXPECT_TRUE(records[0]["sampled_vs_panel_percent"].is_null());
    const Outcome calibrated = run({"--panel", dir_.file("panel.json"), "--level", "90", "--format", "json", "--self", "100",
                                    "--white", "700", "--black", "100", "--red", "300", "--green", "350", "--blue", "450", light});
    ASSERT_EQ(calibrated.status, 0) << calibrated.err;
    const nlohmann::json inUnit = nlohmann::json::parse(calibrated.out)[0];
    EXPECT_DOUBLE_EQ(inUnit["sampled_vs_panel_percent"].get<double>(),
                     100 * (inUnit["sampled"].get<double>() - inUnit["panel"].get<double>()) / inUnit["panel"].get<double>());
    EXPECT_DOUBLE_EQ(records[1]["vs_first"]["panel"].get<double>(), records[1]["panel"].get<double>() - records[0]["panel"].get<double>());
    const Outcome csv = run({"--panel", dir_.file("panel.json"), "--format", "csv", light});
    EXPECT_NE(csv.out.find(",panel,sampled_vs_panel_percent,"), std::string::npos) << csv.out;
    const Outcome table = run({"--panel", dir_.file("panel.json"), light});
    EXPECT_NE(table.out.find("sampled vs panel: left out, the device's built-in defaults give figures in no unit"),
              std::string::npos) << table.out;
    // Over budget on the panel's figure, not the device's.
    const double panelPower = model.power(loadImage(light), 255);
    const Outcome over = run({"--panel", dir_.file("panel.json"), "--max-power", exactDouble(panelPower * 0.99), light});
    EXPECT_EQ(over.status, 3) << over.err;
    const Outcome under = run({"--panel", dir_.file("panel.json"), "--max-power", exactDouble(panelPower * 1.01), light});
    EXPECT_EQ(under.status, 0) << under.err;
    // A screen of another size than the model's is warned of.
    writePng(dir_.file("wide.png"), appScreen(60, 40, lightAppTheme()));
    EXPECT_NE(run({"--panel", dir_.file("panel.json"), dir_.file("wide.png")}).err.find("the model is of that other panel"),
              std::string::npos);
    // The power map from the panel's shares.
    const Outcome map = run({"--panel", dir_.file("panel.json"), "--power-map", dir_.file("map.png"), light});
    EXPECT_EQ(map.status, 0) << map.err;
    EXPECT_EQ(loadImage(dir_.file("map.png")).width > 0, true);
    // Regions that tile the screen take 100 % of the panel's power above black, as the map
    // shares it, beside the device's.
    std::ofstream(dir_.file("tiles.csv")) << "name,x,y,width,height\ntop,0,0,40,25\nbottom,0,25,40,35\n";
    const Outcome tiles = run({"--panel", dir_.file("panel.json"), "--regions", dir_.file("tiles.csv"), "--format", "json", light});
    ASSERT_EQ(tiles.status, 0) << tiles.err;
    const nlohmann::json regions = nlohmann::json::parse(tiles.out)[0]["regions"];
    EXPECT_NEAR(regions[0]["panel_share_percent"].get<double>() + regions[1]["panel_share_percent"].get<double>(), 100, 1e-9);
    EXPECT_NEAR(regions[0]["share_percent"].get<double>() + regions[1]["share_percent"].get<double>(), 100, 1e-9);
    EXPECT_NE(regions[0]["panel_share_percent"].get<double>(), regions[0]["share_percent"].get<double>());
}

// The timeline's panel figures: each frame's is the estimate's of that frame, the energy
// is their sum over the time each holds, and the trace has a track of them.
TEST_F(PanelFile, TheTimelineCarriesThePanel) {
    const std::string recording = dir_.file("run.mkv");
    std::vector<Scene> scenes = frames(kWhite, 0, 10);
    for (const Scene& s : frames(Colour{40, 120, 200}, 10, 10)) scenes.push_back(s);
    writeRecording(recording, "ffv1", AVRational{1, 10}, scenes, 40, 60);
    const nlohmann::json t = timelineJson({"--panel", dir_.file("panel.json"), "--level", "128", "--trace",
                                           dir_.file("trace.json"), recording})[0];
    const PanelModel model = readPanelFile(dir_.file("panel.json")).model;
    double energy = 0;
    for (const nlohmann::json& f : t["frames"]) energy += f["panel"].get<double>() * f["held_seconds"].get<double>();
    EXPECT_NEAR(t["summary"]["energy_panel"].get<double>(), energy, 1e-9 * energy);
    EXPECT_EQ(t["frames"][0]["panel"].get<double>(), model.power(uniformScreen(40, 60, kWhite), 128));
    EXPECT_EQ(t["frames"][15]["panel"].get<double>(), model.power(uniformScreen(40, 60, Colour{40, 120, 200}), 128));
    EXPECT_DOUBLE_EQ(t["summary"]["mean_panel"].get<double>(), t["summary"]["energy_panel"].get<double>() / 2.0);
    const Outcome at = run({"--panel", dir_.file("panel.json"), "--level", "128", "--at", "1.5", "--format", "json", recording});
    EXPECT_EQ(nlohmann::json::parse(at.out)[0]["panel"].get<double>(), t["frames"][15]["panel"].get<double>());
    EXPECT_NE(fileContents(dir_.file("trace.json")).find("display power, panel model"), std::string::npos);
    // Without --panel nothing of it.
    const nlohmann::json plain = timelineJson({recording})[0];
    EXPECT_FALSE(plain["summary"].contains("energy_panel"));
    EXPECT_FALSE(plain["frames"][0].contains("panel"));
}

// The screens a device calibration is derived over: a FIFO among them is refused at once
// rather than waited on, as is a folder with no PNG, and nothing is written.
TEST_F(PanelFile, TheScreensFolderIsReadSafely) {
    std::filesystem::create_directories(dir_.file("shots"));
    ASSERT_EQ(mkfifo(dir_.file("shots/a.png").c_str(), 0600), 0);
    writePng(dir_.file("shots/b.png"), appScreen(40, 60, lightAppTheme()));
    const std::vector<std::string> derive = {"calibrate", "fit", "--panel", dir_.file("panel.json"), "--screens",
                                             dir_.file("shots"), "--write", dir_.file("cal.json"), dir_.file("readings.csv")};
    const Outcome fifo = run(derive);
    EXPECT_EQ(fifo.status, 1);
    EXPECT_NE(fifo.err.find("a.png: is not a regular file"), std::string::npos) << fifo.err;
    EXPECT_FALSE(std::filesystem::exists(dir_.file("cal.json")));
    std::filesystem::remove(dir_.file("shots/a.png"));
    std::filesystem::remove(dir_.file("shots/b.png"));
    const Outcome none = run(derive);
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.err.find("holds no PNG screens"), std::string::npos) << none.err;
    // Over the readings' own screens, a calibration the device keeps, for each level the
    // readings measured.
    for (const char* name : {"light-app", "dark-app", "orange", "teal", "peach", "white-050pc"}) {
        std::filesystem::copy_file(dir_.file(std::string("screens/") + name + ".png"), dir_.file(std::string("shots/") + name + ".png"));
    }
    const Outcome made = run(derive);
    EXPECT_EQ(made.status, 0) << made.err;
    // Those screens were measured too: the derivation has seen them, and its figure on the
    // measured screens leaves them out rather than call them held out.
    EXPECT_NE(made.out.find("the held-out figures leave out the readings of screens also among the screens"),
              std::string::npos) << made.out;
    EXPECT_FALSE(readCalibrationFile(dir_.file("cal.json")).byLevel.empty());
}

// Screens that are all near grey do not tell the channels apart: the calibration derived
// over them is refused where it would predict far outside the readings (full red, say),
// and written only where it is sane; either way the report says which.
TEST_F(PanelFile, ACalibrationDerivedOverNearGreyScreensIsSaneOrRefused) {
    std::filesystem::create_directories(dir_.file("grey"));
    // App screens in greys with a faint tint each: light and dark, their averages near grey.
    for (uint32_t k = 0; k < 8; ++k) {
        AppTheme theme = k % 2 == 0 ? lightAppTheme() : darkAppTheme();
        const uint32_t red = k * 7 % 15, blue = k * 11 % 15, darker = k * 9;
        for (Colour* c : {&theme.background, &theme.bars, &theme.accent, &theme.text, &theme.faint}) {
            const uint32_t grey = std::max<uint32_t>((c->r + c->g + c->b) / 3, darker + 20) - darker;
            *c = Colour{static_cast<uint8_t>(std::min<uint32_t>(grey + red, 255)), static_cast<uint8_t>(grey),
                        static_cast<uint8_t>(std::min<uint32_t>(grey + blue, 255))};
        }
        writePng(dir_.file("grey/" + std::to_string(k) + ".png"), appScreen(40, 60, theme, k * 5));
    }
    const std::string cal = dir_.file("grey.json");
    const Outcome r = run({"calibrate", "fit", "--panel", dir_.file("panel.json"), "--screens", dir_.file("grey"), "--format",
                           "json", "--write", cal, dir_.file("readings.csv")});
    const nlohmann::json report = nlohmann::json::parse(r.out);
    bool anyWild = false;
    for (const nlohmann::json& l : report["by_level"]) {
        if (l["arguments"].is_null()) continue;
        anyWild = anyWild || !l["sane"].get<bool>();
    }
    if (anyWild) {
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("is not sane (it predicts"), std::string::npos) << r.err;
        EXPECT_FALSE(std::filesystem::exists(cal));
        return;
    }
    ASSERT_EQ(r.status, 0) << r.err;
    // Held against the fit to the readings themselves: where it does worse, said with both.
    for (const nlohmann::json& l : report["by_level"]) {
        const std::string said = "level " + std::to_string(l["level"].get<int>()) + ": the calibration derived from ";
        EXPECT_EQ(r.err.find(said) != std::string::npos, l["worse_than_readings"].get<bool>()) << r.err;
        ASSERT_TRUE(l["fit_to_readings_held_out"].is_object());
    }
    // Sane: full red, green and blue predicted within the readings at each level.
    const SavedCalibration saved = readCalibrationFile(cal);
    for (const auto& [level, a] : saved.byLevel) {
        for (const double colour : {a.red, a.green, a.blue}) {
            EXPECT_LT(colour, 2 * a.white) << level;
            EXPECT_GT(colour, a.black / 2) << level;
        }
    }
}

// A recording that scrolls shows its rows again frame after frame: each frame's panel
// figure is still exactly the estimate's of that frame alone, at a level the model measured
// and at one between.
TEST_F(PanelFile, AScrollingTimelineGivesEachFrameItsOwnFigure) {
    const std::string recording = dir_.file("scroll.mp4");
    {
        RecordingWriter writer;
        ASSERT_NO_THROW(writer.open(recording, "libx264", 120, 240, AVRational{1, 10}));
        for (int i = 0; i < 12; ++i) {
            ASSERT_NO_THROW(writer.write(appScreen(120, 240, i < 6 ? lightAppTheme() : darkAppTheme(), uint32_t(i) * 8), i, 1));
        }
        ASSERT_NO_THROW(writer.finish());
    }
    for (const char* level : {"255", "90"}) {
        const nlohmann::json t = timelineJson({"--panel", dir_.file("panel.json"), "--level", level, recording})[0];
        ASSERT_EQ(t["frames"].size(), 12u);
        for (size_t i = 0; i < 12; i += 3) {
            const Outcome at = run({"--panel", dir_.file("panel.json"), "--level", level, "--at", exactDouble(i / 10.0 + 0.05),
                                    "--format", "json", recording});
            ASSERT_EQ(at.status, 0) << at.err;
            EXPECT_EQ(nlohmann::json::parse(at.out)[0]["panel"].get<double>(), t["frames"][i]["panel"].get<double>())
                << level << " " << i;
        }
    }
}

TEST(PanelScreens, TheTemplateAsksForEveryScreenWhereItMatters) {
    TempDir dir;
    const Outcome made = run({"calibrate", "screens", "--panel", "--size", "30x40", dir.file("s")});
    ASSERT_EQ(made.status, 0) << made.err;
    for (const CalibrationScreen& s : panelScreens()) EXPECT_TRUE(std::filesystem::exists(dir.file("s/" + s.name + ".png"))) << s.name;
    const std::string csv = fileContents(dir.file("s/measurements.csv"));
    EXPECT_NE(csv.find("white-050pc,26,\n"), std::string::npos);
    EXPECT_NE(csv.find("red-048,10,\n"), std::string::npos);
    EXPECT_EQ(csv.find("peach,10,\n"), std::string::npos);  // the subset at levels between
    EXPECT_NE(csv.find("minutes at 15 s a row"), std::string::npos);
    // A pattern lights its share of the rows.
    const RgbaImage quarter = bandedScreen(10, 40, Colour{255, 255, 255}, 25);
    size_t lit = 0;
    for (size_t i = 0; i < quarter.rgba.size(); i += 4) lit += quarter.rgba[i] == 255;
    EXPECT_EQ(lit, 10u * 10u);
    // calibrate fit takes the same file: the panel screens are screens it knows.
    std::string filled;
    std::istringstream lines(csv);
    std::string line;
    int n = 0;
    while (std::getline(lines, line)) filled += line + (line.back() == ',' ? std::to_string(100 + ++n) : "") + "\n";
    std::ofstream(dir.file("s/filled.csv")) << filled;
    const Outcome fit = run({"calibrate", "fit", "--by-level", dir.file("s/filled.csv")});
    EXPECT_EQ(fit.err.find("unknown screen"), std::string::npos) << fit.err;
}

}  // namespace
}  // namespace pixpower
