#include <gtest/gtest.h>
#include <sys/stat.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "model/pix_power_params.h"
#include "model/power_estimator.h"
#include "tests/tools/support/pixpower_run.h"
#include "tools/pixpower/base/text_format.h"
#include "tools/pixpower/calibration/calibration_fit.h"
#include "tools/pixpower/estimate/level_params.h"
#include "tools/pixpower/input/load_image.h"
#include "tools/pixpower/calibration/calibration_screens.h"
#include "tools/pixpower/plot/png_writer.h"
#include "tools/pixpower/calibration/app_screen.h"
#include "tools/pixpower/sampling/count_ranking.h"

namespace pixpower {
namespace {

const zelolun::PixPowerParams kExample = {800, 39, 1130, 1250, 1910, 170};

class Calibrate : public ::testing::Test {
protected:
    // A measurements file of the given rows, with the template's size line.
    std::string measurements(const std::string& rows, const std::string& name = "m.csv") {
        const std::string file = dir_.file(name);
        std::ofstream(file) << "# size: 120x260\nscreen,level,power\n" << rows;
        return file;
    }
    nlohmann::json fitJson(const std::vector<std::string>& args, int expectedStatus = 0) {
        std::vector<std::string> all = {"calibrate", "fit", "--format", "json"};
        all.insert(all.end(), args.begin(), args.end());
        const Outcome r = run(all);
        EXPECT_EQ(r.status, expectedStatus) << r.err;
        return nlohmann::json::parse(r.out);
    }
    TempDir dir_;
};

// The colour averages of every uniform calibration screen.
std::map<std::string, zelolun::ChannelAverages> uniformScreens() {
    std::map<std::string, zelolun::ChannelAverages> screens;
    for (const CalibrationScreen& s : calibrationScreens()) {
        if (s.uniform) screens[s.name] = {s.colour.r, s.colour.g, s.colour.b};
    }
    return screens;
}

// Readings the library's own model makes from known parameters are fitted back to those
// parameters, and the arguments the fit gives derive them again on the device.
TEST_F(Calibrate, ModelReadingsAreRecoveredExactly) {
    std::string rows;
    for (const auto& [name, averages] : uniformScreens()) {
        for (int level : {255, 128, 26}) {
            rows += name + "," + std::to_string(level) + "," +
                    exactDouble(zelolun::evaluatePixPowerModel(averages, static_cast<uint8_t>(level), kExample)) + "\n";
        }
    }
    const nlohmann::json j = fitJson({measurements(rows)});
    // The device's own calibration from the five at full backlight is the example's.
    EXPECT_EQ(j["direct"]["arguments"]["white"].get<double>(), 499.0);
    EXPECT_EQ(j["direct"]["arguments"]["self"].get<double>(), 39.0);
    EXPECT_TRUE(j["direct"]["kept"].get<bool>());
    EXPECT_EQ(j["direct"]["in_force"]["mix"].get<double>(), 170.0);
    EXPECT_EQ(j["direct"]["in_force"]["r"].get<double>(), 1130.0);
    // The fit finds the same model.
    ASSERT_TRUE(j["fit"]["kept"].get<bool>()) << j["fit"];
    for (const auto& [key, value] : std::map<std::string, double>{
             {"self", 39}, {"r", 1130}, {"g", 1250}, {"b", 1910}, {"mix", 170}}) {
        EXPECT_NEAR(j["fit"]["in_force"][key].get<double>(), value, value * 1e-9) << key;
    }
    // Its arguments, through the library's derivation, give back the fitted coefficients.
    const nlohmann::json& a = j["fit"]["arguments"];
    const zelolun::PixPowerParams back = zelolun::derivePixPowerParams(
        zelolun::PixPowerParams(), a["sampling"], a["self"], a["white"], a["black"], a["red"], a["green"], a["blue"]);
    for (const auto& [key, value] : std::map<std::string, double>{
             {"self", back.self}, {"r", back.r}, {"g", back.g}, {"b", back.b}, {"mix", back.mix}}) {
        EXPECT_NEAR(j["fit"]["fitted"][key].get<double>(), value, std::fabs(value) * 1e-13) << key;
    }
    EXPECT_LT(j["fit"]["round_trip_relative_difference"].get<double>(), 1e-13);
    for (const nlohmann::json& s : j["screens"]) {
        EXPECT_NEAR(s["fit"].get<double>(), s["measured"].get<double>(), 1e-9) << s["screen"];
        if (s["level"] == 255 && s["screen"] != "grey-128") {
            EXPECT_NEAR(s["direct"].get<double>(), s["measured"].get<double>(), 1e-9) << s["screen"];
        }
    }
}

// A panel of another form (per-pixel power through a gamma curve, a black level that
// follows the backlight): the fit's residuals are those of a least-squares solution
// worked out here another way, by the normal equations in long double.
TEST_F(Calibrate, ResidualsOfAnotherPanelMatchAnIndependentFit) {
    auto panel = [](const zelolun::ChannelAverages& c, int level) {
        auto linear = [](uint32_t v) { return std::pow(v / 255.0, 2.2); };
        return 95 + 26.0 * level / 255 + level / 255.0 * (150 * linear(c.red) + 190 * linear(c.green) + 290 * linear(c.blue));
    };
    std::string rows;
    std::vector<std::vector<long double>> design;
    std::vector<long double> powers;
    for (const auto& [name, c] : uniformScreens()) {
        for (int level : {255, 128}) {
            const double p = panel(c, level);
            rows += name + "," + std::to_string(level) + "," + exactDouble(p) + "\n";
            const long double k = level / 99488250.0L, s = c.red + c.green + c.blue;
            design.push_back({1, k * c.red * c.red, k * c.green * c.green, k * c.blue * c.blue, -k * s * s});
            powers.push_back(p);
        }
    }
    // Normal equations of the readings at level 255, the level the fit is for, eliminated
    // with partial pivoting; the residuals at 128 show how that fit does there.
    long double m[5][6] = {};
    for (size_t i = 0; i < design.size(); i += 2) {
        for (int r = 0; r < 5; ++r) {
            for (int c = 0; c < 5; ++c) m[r][c] += design[i][r] * design[i][c];
            m[r][5] += design[i][r] * powers[i];
        }
    }
    for (int col = 0; col < 5; ++col) {
        int pivot = col;
        for (int r = col + 1; r < 5; ++r) if (std::fabs(m[r][col]) > std::fabs(m[pivot][col])) pivot = r;
        for (int c = 0; c < 6; ++c) std::swap(m[col][c], m[pivot][c]);
        for (int r = 0; r < 5; ++r) {
            if (r == col) continue;
            const long double f = m[r][col] / m[col][col];
            for (int c = 0; c < 6; ++c) m[r][c] -= f * m[col][c];
        }
    }
    long double x[5];
    for (int r = 0; r < 5; ++r) x[r] = m[r][5] / m[r][r];

    const nlohmann::json j = fitJson({"--level", "255", measurements(rows)});
    ASSERT_TRUE(j["fit"]["arguments"].is_object());
    size_t i = 0;
    for (const nlohmann::json& s : j["screens"]) {
        long double expected = 0;
        for (int p = 0; p < 5; ++p) expected += design[i][p] * x[p];
        EXPECT_NEAR(s["fit"].get<double>() - s["measured"].get<double>(), static_cast<double>(expected - powers[i]),
                    1e-6)
            << s["screen"] << " at " << s["level"];
        ++i;
    }
    EXPECT_EQ(i, design.size());
}

// The device's own fallback is reported as such, with the rule the readings broke.
TEST_F(Calibrate, FallbacksAreReportedAsTheDeviceMakesThem) {
    const std::string file = measurements("white,255,500\nblack,255,40\nred,255,160\ngreen,255,200\nblue,255,220\n");
    const nlohmann::json j = fitJson({file});
    EXPECT_FALSE(j["direct"]["kept"].get<bool>());
    EXPECT_EQ(j["direct"]["reason"], "red + green + blue must exceed white + 2 × black, so the device falls back to its defaults");
    EXPECT_EQ(j["direct"]["in_force"]["mix"].get<double>(), 116.0);
    // Five readings of five screens determine the fit, which falls back alike.
    EXPECT_FALSE(j["fit"]["kept"].get<bool>());
    // --self as given, and the same for the table.
    const nlohmann::json self95 = fitJson({"--self", "95", file});
    EXPECT_EQ(self95["direct"]["arguments"]["self"].get<double>(), 95.0);
    EXPECT_NE(run({"calibrate", "fit", file}).out.find("so the device falls back to its defaults"), std::string::npos);
}

TEST_F(Calibrate, BadReadingsAreNamedByLine) {
    const std::string five = "white,255,612\nblack,255,121\nred,255,248\ngreen,255,302\nblue,255,401\n";
    const struct {
        std::string rows;
        std::string error;  // what stderr says after "pixpower: FILE: "
    } cases[] = {
        {"white,255,612\nblack,255,121\nred,255,248\ngreen,255,302\n",
         "no reading of blue at level 255, which the device's calibration needs"},
        {five + "grey-128,255,abc\n", "line 8: power 'abc' is not a number"},
        {five + "grey-128,255,-3\n", "line 8: power -3 is negative"},
        {five + "grey-128,300,338\n", "line 8: level '300' is not 0 to 255"},
        {five + "purple,255,338\n", "line 8: unknown screen 'purple' (the screens are white, black, red, green"},
        {five + "grey-128,255\n", "line 8: expected screen,level,power, not 'grey-128,255'"},
        {"", "no readings (screen,level,power rows with a power)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        const std::string file = measurements(c.rows);
        const Outcome r = run({"calibrate", "fit", file});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err.rfind("pixpower: " + file + ": " + c.error, 0), 0u) << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    }
    // Fewer screens than the fit has parameters: it says why there is none.
    std::vector<CalibrationReading> four;
    for (const char* screen : {"white", "black", "red", "green"}) four.push_back({screen, 255, 100, {255, 0, 0}});
    const CalibrationFit none = fitCalibration(four, 800);
    EXPECT_FALSE(none.available);
    EXPECT_EQ(none.why, "the fit of self and the four coefficients needs readings of at least 5 screens or levels, "
                        "and has 4");
    // Readings of the same colour only do not tell the parameters apart.
    std::vector<CalibrationReading> greys;
    for (int level : {255, 200, 128, 64, 26}) greys.push_back({"grey-128", level, 100.0 + level, {128, 128, 128}});
    EXPECT_EQ(fitCalibration(greys, 800).why.rfind("the readings do not tell all five parameters apart", 0), 0u);
    const Outcome grey = run({"calibrate", "fit", measurements("white,255,612\nblack,255,121\nred,255,248\n"
                                                                 "green,255,302\nblue,255,401\nblack,128,100\n"
                                                                 "black,26,90\nwhite,128,400\n")});
    EXPECT_EQ(grey.status, 0);
    const std::string greyOnly = measurements(five.substr(0, 14) + "black,255,121\ngrey-128,255,338\ngrey-064,255,200\n"
                                              "grey-192,255,500\nwhite,128,400\n");
    const Outcome lacking = run({"calibrate", "fit", greyOnly});
    EXPECT_EQ(lacking.status, 1);  // no red, green or blue for the device
    EXPECT_NE(lacking.err.find("no reading of red"), std::string::npos) << lacking.err;
}

// The screens hold exactly their colours, the template lists every one, and a filled-in
// template round-trips through --write and --calibration into the same estimate as the
// six flags.
TEST_F(Calibrate, ScreensTemplateAndSavedCalibration) {
    const std::string out = dir_.file("screens");
    const Outcome made = run({"calibrate", "screens", "--size", "120x260", out});
    ASSERT_EQ(made.status, 0) << made.err;
    std::map<std::string, double> appMeans;
    for (const CalibrationScreen& s : calibrationScreens()) {
        SCOPED_TRACE(s.name);
        const RgbaImage image = loadImage(out + "/" + s.name + ".png");
        EXPECT_EQ(image.width, 120u);
        EXPECT_EQ(image.height, 260u);
        if (s.uniform) {
            for (size_t i = 0; i < image.rgba.size(); i += 4) {
                ASSERT_EQ(image.rgba[i], s.colour.r);
                ASSERT_EQ(image.rgba[i + 1], s.colour.g);
                ASSERT_EQ(image.rgba[i + 2], s.colour.b);
                ASSERT_EQ(image.rgba[i + 3], 255);
            }
        } else {
            // An app screen: more than one colour; light or dark as its name says, below.
            uint64_t sum = 0;
            bool varied = false;
            for (size_t i = 0; i < image.rgba.size(); i += 4) {
                sum += image.rgba[i] + image.rgba[i + 1] + image.rgba[i + 2];
                varied = varied || image.rgba[i] != image.rgba[0] || image.rgba[i + 1] != image.rgba[1];
            }
            const double mean = static_cast<double>(sum) / (3.0 * 120 * 260);
            EXPECT_TRUE(varied);
            appMeans[s.name] = mean;
        }
    }
    ASSERT_EQ(appMeans.size(), 2u);
    EXPECT_GT(appMeans["light-app"], appMeans["dark-app"] + 64) << appMeans["light-app"] << " " << appMeans["dark-app"];
    std::ifstream in(out + "/measurements.csv");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("# size: 120x260\nscreen,level,power\nwhite,255,\n"), std::string::npos) << text;
    EXPECT_NE(text.find("grey-128,26,\n"), std::string::npos);
    // Unmeasured rows are skipped: fill in the five and save.
    for (const auto& [screen, power] : std::map<std::string, std::string>{
             {"white", "612"}, {"black", "121"}, {"red", "248"}, {"green", "302"}, {"blue", "401"}}) {
        const std::string row = "\n" + screen + ",255,\n";
        text.replace(text.find(row), row.size(), "\n" + screen + ",255," + power + "\n");
    }
    std::ofstream(out + "/filled.csv") << text;
    const std::string cal = dir_.file("cal.json");
    const Outcome fit = run({"calibrate", "fit", "--samples", "741", "--write", cal, out + "/filled.csv"});
    ASSERT_EQ(fit.status, 0) << fit.err;
    EXPECT_NE(fit.out.find("ExtBatteryStats.nativeSetParam(741, 121, 612, 121, 248, 302, 401);"), std::string::npos)
        << fit.out;
    const std::string image = out + "/light-app.png";
    const Outcome saved = run({"--calibration", cal, "--format", "json", image});
    const Outcome flags = run({"--samples", "741", "--self", "121", "--white", "612", "--black", "121", "--red",
                               "248", "--green", "302", "--blue", "401", "--format", "json", image});
    EXPECT_EQ(saved.status, 0) << saved.err;
    EXPECT_EQ(withoutCalibrationSource(nlohmann::json::parse(saved.out)), withoutCalibrationSource(nlohmann::json::parse(flags.out)));
    EXPECT_EQ(nlohmann::json::parse(saved.out)[0]["calibration"]["source"], "file");
    EXPECT_EQ(nlohmann::json::parse(saved.out)[0]["calibration"]["size"], "120x260");
    EXPECT_EQ(nlohmann::json::parse(flags.out)[0]["calibration"]["source"], "flags");
    EXPECT_EQ(run({"--calibration", cal, "--self", "3", image}).status, 2);
    std::ofstream(dir_.file("broken.json")) << "{\"arguments\": {\"sampling\": 800}}";
    const Outcome broken = run({"--calibration", dir_.file("broken.json"), image});
    EXPECT_EQ(broken.status, 1);
    EXPECT_EQ(broken.err, "pixpower: " + dir_.file("broken.json") + ": \"arguments\" has no number \"self\"\n");
}

// A readings file that holds readings is kept when the screens are made again (--force
// replaces it); a blank template is simply made anew. An empty folder name and a folder
// inside one no one may write (root included) are refused.
TEST_F(Calibrate, ScreensKeepFilledReadings) {
    const std::string out = dir_.file("screens");
    ASSERT_EQ(run({"calibrate", "screens", "--size", "60x130", out}).status, 0);
    const std::string csv = out + "/measurements.csv";
    const std::string blank = fileContents(csv);
    ASSERT_EQ(run({"calibrate", "screens", "--size", "60x130", out}).status, 0);
    EXPECT_EQ(fileContents(csv), blank);
    const std::string filled = blank + "white,128,410\nshots/home.png,255,412.7\n";
    std::ofstream(csv) << filled;
    const Outcome again = run({"calibrate", "screens", "--size", "60x130", out});
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.err, "pixpower: warning: kept " + csv +
                             ": it holds 2 readings (--force replaces it with a blank template)\n");
    EXPECT_EQ(fileContents(csv), filled);
    EXPECT_EQ(again.out.find("to fill in"), std::string::npos) << again.out;
    std::ofstream(csv) << "white,255,not a number\n";
    EXPECT_NE(run({"calibrate", "screens", "--size", "60x130", out}).err.find("it is no blank template"), std::string::npos);
    EXPECT_EQ(run({"calibrate", "screens", "--force", "--size", "60x130", out}).status, 0);
    EXPECT_EQ(fileContents(csv), blank);

    const Outcome empty = run({"calibrate", "screens", "--size", "60x130", ""});
    EXPECT_EQ(empty.status, 2);
    EXPECT_EQ(empty.err, "pixpower: OUTDIR is empty: name the folder the screens go to (see --help)\n");
    const std::string closed = dir_.file("closed");
    std::filesystem::create_directory(closed);
    chmod(closed.c_str(), 0555);
    const Outcome inside = run({"calibrate", "screens", "--size", "60x130", closed + "/sub"});
    chmod(closed.c_str(), 0755);
    EXPECT_EQ(inside.status, 1);
    EXPECT_EQ(inside.err, "pixpower: " + closed + "/sub: its folder " + closed + " is read-only (Permission denied)\n");
    EXPECT_FALSE(std::filesystem::exists(closed + "/sub"));
}

// With --by-level, a measured level that cannot be calibrated (too few readings there) is
// served by the nearest level that can, alike in the saved file and in the Java side it
// prints; and a level that can is never thrown away because 255 cannot.
TEST_F(Calibrate, ByLevelServesUncalibratedLevelsAlike) {
    const std::string five = "white,255,612\nblack,255,121\nred,255,248\ngreen,255,302\nblue,255,401\n";
    const std::string m = measurements(five + "white,100,300\nblack,100,90\n");
    const std::string cal = dir_.file("cal.json");
    const Outcome r = run({"calibrate", "fit", "--by-level", "--write", cal, m});
    ASSERT_EQ(r.status, 0) << r.err;
    const nlohmann::json saved = nlohmann::json::parse(fileContents(cal));
    ASSERT_EQ(saved["by_level"].size(), 1u);
    EXPECT_EQ(saved["by_level"][0]["level"], 255);
    EXPECT_NE(r.out.find("  private static final int[] LEVELS = {255};\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("no calibration at level 100 */"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("no calibration could be made at level 100"), std::string::npos) << r.out;
    // Estimates at level 60 take 255's calibration from the file, as the Java side does.
    ASSERT_NO_THROW(writePng(dir_.file("white.png"), uniformScreen(120, 260, {255, 255, 255})));
    const Outcome at60 = run({"--calibration", cal, "--level", "60", "--format", "json", dir_.file("white.png")});
    const Outcome flags = run({"--samples", std::to_string(saved["arguments"]["sampling"].get<int>()), "--self", "121",
                               "--white", "612", "--black", "121", "--red", "248", "--green", "302", "--blue", "401",
                               "--level", "60", "--format", "json", dir_.file("white.png")});
    EXPECT_EQ(nlohmann::json::parse(at60.out)[0]["parameters"]["calibrated_levels"], "255");
    EXPECT_EQ(withoutCalibrationSource(nlohmann::json::parse(at60.out)), withoutCalibrationSource(nlohmann::json::parse(flags.out)));

    // The full set at 128 and two screenshots at 255: level 128 is calibrated and saved.
    ASSERT_NO_THROW(writePng(dir_.file("a.png"), uniformScreen(120, 260, {200, 100, 50})));
    ASSERT_NO_THROW(writePng(dir_.file("b.png"), uniformScreen(120, 260, {20, 100, 150})));
    const std::string low = measurements(
        "white,128,400\nblack,128,100\nred,128,180\ngreen,128,210\nblue,128,260\na.png,255,300\nb.png,255,280\n", "low.csv");
    const Outcome partial = run({"calibrate", "fit", "--by-level", "--write", cal, low});
    EXPECT_EQ(partial.status, 0) << partial.err;
    const nlohmann::json lowSaved = nlohmann::json::parse(fileContents(cal));
    ASSERT_EQ(lowSaved["by_level"].size(), 1u);
    EXPECT_EQ(lowSaved["by_level"][0]["level"], 128);
    EXPECT_NE(partial.err.find("at level 255: no calibration could be made"), std::string::npos) << partial.err;
}

// Which calibration --write saves: the fit where other readings went into it and the
// device keeps it, the device's own from the five alone, or what --use says; and a
// count that is not positive follows the device's rule, as in every command.
TEST_F(Calibrate, WriteSavesTheCalibrationAskedFor) {
    std::string five, extras;
    for (const auto& [name, averages] : uniformScreens()) {
        for (int level : {255, 128}) {
            const std::string row = name + "," + std::to_string(level) + "," +
                                    exactDouble(zelolun::evaluatePixPowerModel(averages, static_cast<uint8_t>(level), kExample)) + "\n";
            const bool device = level == 255 && (name == "white" || name == "black" || name == "red" ||
                                                 name == "green" || name == "blue");
            (device ? five : extras) += row;
        }
    }
    const std::string all = measurements(five + extras, "all.csv"), fiveOnly = measurements(five, "five.csv");
    auto saved = [&](const std::vector<std::string>& args) {
        const std::string cal = dir_.file("cal.json");
        std::filesystem::remove(cal);
        std::vector<std::string> command = {"calibrate", "fit", "--write", cal};
        command.insert(command.end(), args.begin(), args.end());
        const Outcome r = run(command);
        EXPECT_EQ(r.status, 0) << r.err;
        return nlohmann::json::parse(fileContents(cal));
    };
    // By default the recommended one: with more than the five and none of the integrator's
    // own screens, the fit to the template's screens; readings at two levels give one for
    // each, and --level asks for one.
    EXPECT_EQ(saved({all})["source"], "recommended: template fit at 255, 128");
    EXPECT_EQ(saved({all})["by_level"].size(), 2u);
    EXPECT_EQ(saved({"--level", "255", all})["source"], "recommended: template fit");
    EXPECT_EQ(saved({"--use", "fit", all})["source"], "fit");
    const nlohmann::json direct = saved({"--use", "direct", all});
    EXPECT_EQ(direct["source"], "direct");
    // The device's own: the five readings as they are, self the black one.
    const zelolun::ChannelAverages white{255, 255, 255};
    EXPECT_EQ(direct["arguments"]["white"].get<double>(), zelolun::evaluatePixPowerModel(white, 255, kExample));
    EXPECT_EQ(direct["arguments"]["self"].get<double>(), 39.0);
    // The count plan puts first for the template's size, not the device's 800.
    EXPECT_EQ(direct["arguments"]["sampling"].get<int>(), bestSpreadCount(120, 260, 1500));
    EXPECT_EQ(saved({fiveOnly})["source"], "recommended: device");
    EXPECT_EQ(saved({"--use", "fit", fiveOnly})["source"], "fit");

    // Readings that all read alike measured nothing: refused before any fit, nothing written.
    std::string flat;
    for (const char* name : {"white", "black", "red", "green", "blue", "grey-128", "yellow"}) {
        flat += std::string(name) + ",255,100\n";
    }
    const std::string cal = dir_.file("flat.json");
    const Outcome refused = run({"calibrate", "fit", "--use", "fit", "--write", cal, measurements(flat, "flat.csv")});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "pixpower: " + dir_.file("flat.csv") + ": level 255: all 7 readings are 100.0, white's and "
                           "black's alike, so they measured nothing of what the screens show (is the meter on the "
                           "display's supply?)\n");
    EXPECT_FALSE(std::filesystem::exists(cal));
    EXPECT_EQ(run({"calibrate", "fit", "--use", "both", all}).status, 2);

    const std::string counted = dir_.file("counted.json");
    const Outcome zero = run({"calibrate", "fit", "--samples", "0", "--write", counted, all});
    EXPECT_EQ(zero.status, 0) << zero.err;
    EXPECT_EQ(zero.err, "pixpower: warning: --samples 0 is not positive; the default 800 is in force\n");
    EXPECT_EQ(nlohmann::json::parse(fileContents(counted))["arguments"]["sampling"].get<int>(), 800);
}

// Where the unconstrained fit breaks the device's rule (channels that add, mix at noise
// level), the constrained one keeps every parameter positive and the device keeps it;
// where the truth is a model the device keeps, it recovers it.
TEST_F(Calibrate, PositiveFitIsOneTheDeviceKeeps) {
    std::vector<CalibrationReading> additive, model;
    for (const auto& [name, c] : uniformScreens()) {
        for (int level : {255}) {
            const double l = level / 255.0;
            additive.push_back({name, level, 100 + l * (1.1 * c.red + 1.3 * c.green + 1.9 * c.blue) - (name == "white" ? 3 : 0), c});
            model.push_back({name, level, zelolun::evaluatePixPowerModel(c, static_cast<uint8_t>(level), kExample), c});
        }
    }
    const CalibrationFit free = fitCalibration(additive, 1500);
    ASSERT_TRUE(free.available);
    EXPECT_FALSE(askDevice(free.arguments).kept);
    std::vector<const CalibrationReading*> all;
    for (const CalibrationReading& r : additive) all.push_back(&r);
    for (FitError error : {FitError::Absolute, FitError::Relative}) {
        const auto positive = fitPositive(all, 1500, error);
        ASSERT_TRUE(positive);
        for (double p : {positive->self, positive->r, positive->g, positive->b, positive->mix}) EXPECT_GT(p, 0);
        const CalibrationArguments arguments = argumentsFor(*positive);
        const DeviceVerdict verdict = askDevice(arguments);
        EXPECT_TRUE(verdict.kept) << verdict.reason;
        EXPECT_LT(roundTripDifference(*positive, arguments), 1e-9);
    }
    std::vector<const CalibrationReading*> exact;
    for (const CalibrationReading& r : model) exact.push_back(&r);
    const auto recovered = fitPositive(exact, 800, FitError::Relative);
    ASSERT_TRUE(recovered);
    EXPECT_NEAR(recovered->self, kExample.self, 1e-9 * kExample.self);
    EXPECT_NEAR(recovered->mix, kExample.mix, 1e-9 * kExample.mix);
    EXPECT_NEAR(recovered->b, kExample.b, 1e-9 * kExample.b);
    // Too few screens to tell five parameters apart: nothing.
    EXPECT_FALSE(fitPositive(std::vector<const CalibrationReading*>(exact.begin(), exact.begin() + 4), 800, FitError::Relative));
}

// The fits without each reading in turn, derived from the fit of them all, are the fits a
// refit without that reading makes: on readings whose fit stays free, on readings that
// press parameters to their floors, with the largest reading (which sets the floors), a
// reading of 0 (which a relative fit leaves out) and five screens only (one less
// determines nothing).
TEST(PositiveFit, LeavingEachOutIsRefittingWithoutEach) {
    uint32_t state = 7;
    auto random = [&state] { return ((state = state * 1103515245u + 12345u) >> 8) % 1000 / 1000.0; };
    struct Set {
        const char* name;
        std::vector<CalibrationReading> readings;
    };
    std::vector<Set> sets;
    for (int kind = 0; kind < 3; ++kind) {
        Set set{kind == 0 ? "free" : kind == 1 ? "at floors" : "five screens", {}};
        const int n = kind == 2 ? 5 : 60;
        for (int i = 0; i < n; ++i) {
            const zelolun::ChannelAverages c{static_cast<uint32_t>(255 * random()), static_cast<uint32_t>(255 * random()),
                                             static_cast<uint32_t>(255 * random())};
            double power = kind == 1 ? 100 + 1.1 * c.red + 1.3 * c.green + 1.9 * c.blue  // channels that add
                                     : zelolun::evaluatePixPowerModel(c, 255, kExample);
            power *= 1 + 0.02 * (random() - 0.5);
            if (kind == 0 && i == 7) power = 0;
            set.readings.push_back({"s" + std::to_string(i), 255, power, c, true});
        }
        sets.push_back(set);
    }
    for (const Set& set : sets) {
        for (FitError error : {FitError::Absolute, FitError::Relative}) {
            SCOPED_TRACE(std::string(set.name) + (error == FitError::Relative ? ", relative" : ", absolute"));
            std::vector<const CalibrationReading*> all;
            for (const CalibrationReading& r : set.readings) all.push_back(&r);
            const auto each = fitPositiveLeavingEachOut(all, 800, error);
            ASSERT_EQ(each.size(), all.size());
            for (size_t i = 0; i < all.size(); ++i) {
                std::vector<const CalibrationReading*> rest = all;
                rest.erase(rest.begin() + static_cast<long>(i));
                const auto refit = fitPositive(rest, 800, error);
                ASSERT_EQ(each[i].has_value(), refit.has_value()) << i;
                if (!refit) continue;
                const double got[] = {each[i]->self, each[i]->r, each[i]->g, each[i]->b, each[i]->mix};
                const double want[] = {refit->self, refit->r, refit->g, refit->b, refit->mix};
                for (int k = 0; k < 5; ++k) EXPECT_NEAR(got[k], want[k], 1e-7 * std::fabs(want[k]) + 1e-9) << i << " " << k;
            }
        }
    }
}

// The backlight levels each measured level serves, from and to, in the order of `measured`.
std::vector<std::pair<int, int>> levelBands(const std::vector<int>& measured) {
    std::vector<std::pair<int, int>> bands(measured.size(), {-1, -1});
    for (int level = 0; level <= 255; ++level) {
        std::pair<int, int>& band = bands[nearestMeasured(measured, level)];
        if (band.first < 0) band.first = level;
        band.second = level;
    }
    return bands;
}

// Each backlight level is served by the nearest measured level, the higher of two as near.
TEST(LevelBands, NearestMeasuredLevelServes) {
    struct Case {
        std::vector<int> measured;
        std::vector<std::pair<int, int>> bands;
    } cases[] = {
        {{255}, {{0, 255}}},
        {{26, 128, 255}, {{0, 76}, {77, 191}, {192, 255}}},
        {{1, 2}, {{0, 1}, {2, 255}}},
        {{100, 200}, {{0, 149}, {150, 255}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(levelBands(c.measured), c.bands);
        for (size_t i = 0; i < c.bands.size(); ++i) {
            EXPECT_EQ(nearestMeasured(c.measured, c.bands[i].first), i);
            EXPECT_EQ(nearestMeasured(c.measured, c.bands[i].second), i);
        }
    }
}

// The count goes with the size: plan's best spread by default, and a warning for one whose
// samples fall in a few columns.
TEST_F(Calibrate, TheCountGoesWithTheScreenSize) {
    const std::string five = "# size: 1080x2400\nscreen,level,power\nwhite,255,612\nblack,255,121\nred,255,248\n"
                             "green,255,302\nblue,255,401\n";
    const std::string file = dir_.file("tall.csv");
    std::ofstream(file) << five;
    const Outcome chosen = run({"calibrate", "fit", "--format", "json", file});
    ASSERT_EQ(chosen.status, 0) << chosen.err;
    EXPECT_EQ(chosen.err, "");
    EXPECT_EQ(nlohmann::json::parse(chosen.out)["samples"]["count"].get<int>(), bestSpreadCount(1080, 2400, 1500));
    const Outcome eight = run({"calibrate", "fit", "--samples", "800", file});
    ASSERT_EQ(eight.status, 0) << eight.err;
    EXPECT_EQ(eight.err, "pixpower: warning: on 1080x2400 the 800 samples fall in 1 pixel column; see pixpower plan --size 1080x2400\n");
}

}  // namespace
}  // namespace pixpower
