// What an app developer asks of a screen and a flow: what the figures rest on, where on
// the screen the power goes, what a theme saves, and a budget a CI run can fail on.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/tools/support/pixpower_run.h"
#include "tests/tools/support/timeline_fixture.h"
#include "tools/pixpower/base/text_format.h"
#include "tools/pixpower/calibration/app_screen.h"
#include "tools/pixpower/input/load_image.h"
#include "tools/pixpower/plot/png_writer.h"

namespace pixpower {
namespace {

class AppDeveloper : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_THROW(writePng(dir_.file("light.png"), appScreen(360, 780, lightAppTheme())));
        ASSERT_NO_THROW(writePng(dir_.file("dark.png"), appScreen(360, 780, darkAppTheme())));
    }
    nlohmann::json estimate(std::vector<std::string> args) {
        args.insert(args.begin(), {"--format", "json"});
        const Outcome r = run(args);
        EXPECT_EQ(r.status, 0) << r.err;
        return nlohmann::json::parse(r.out);
    }
    TempDir dir_;
};

TEST_F(AppDeveloper, TheFiguresSayWhatTheyRestOn) {
    const Outcome table = run({dir_.file("light.png")});
    EXPECT_EQ(table.out.rfind("calibration: the device's built-in defaults, so absolute figures and savings depend on the panel", 0), 0u)
        << table.out;
    EXPECT_EQ(estimate({dir_.file("light.png")})[0]["calibration"],
              nlohmann::json::parse(R"({"source": "defaults", "file": null, "size": null, "levels": null})"));
    EXPECT_EQ(estimate({"--self", "50", dir_.file("light.png")})[0]["calibration"]["source"], "flags");
    // A calibration made for another size is named beside the input's.
    std::ofstream(dir_.file("cal.json"))
        << R"({"arguments": {"sampling": 1739, "self": 121, "white": 612, "black": 121, "red": 248, "green": 302, "blue": 401},)"
        << R"( "size": "1080x2400"})";
    const Outcome other = run({"--calibration", dir_.file("cal.json"), dir_.file("light.png")});
    EXPECT_EQ(other.status, 0) << other.err;
    EXPECT_NE(other.err.find("cal.json was made for 1080x2400 screens, and " + dir_.file("light.png") + " is 360x780"),
              std::string::npos) << other.err;
    EXPECT_NE(other.out.find("calibration: " + dir_.file("cal.json") + ", made for 1080x2400\n"), std::string::npos) << other.out;
    std::ofstream(dir_.file("bad.json")) << R"({"arguments": {"sampling": 800, "self": 1, "white": 2, "black": 1, "red": 1, "green": 1, "blue": 1}, "size": "big"})";
    EXPECT_EQ(run({"--calibration", dir_.file("bad.json"), dir_.file("light.png")}).status, 1);
}

// A region's "with it black" is the full scan of the screen with the region blacked out
// by other means, exactly; the shares of regions that tile the screen add up to the full
// scan minus self.
TEST_F(AppDeveloper, RegionsSplitTheScreen) {
    std::ofstream(dir_.file("regions.csv")) << "name,x,y,width,height\n"
                                               "status bar,0,0,360,72\nlist,0,72,360,576\nnav bar,0,648,360,132\n"
                                               "button,150,400,100,100\nbeyond,300,700,100,100\n";
    const nlohmann::json e = estimate({"--regions", dir_.file("regions.csv"), dir_.file("light.png")})[0];
    ASSERT_EQ(e["regions"].size(), 5u);
    const RgbaImage light = loadImage(dir_.file("light.png"));
    double tiled = 0;
    for (const nlohmann::json& r : e["regions"]) {
        SCOPED_TRACE(r["name"].get<std::string>());
        RgbaImage dark = light;
        for (uint32_t y = r["y"]; y < std::min<uint32_t>(r["y"].get<uint32_t>() + r["height"].get<uint32_t>(), 780); ++y) {
            for (uint32_t x = r["x"]; x < std::min<uint32_t>(r["x"].get<uint32_t>() + r["width"].get<uint32_t>(), 360); ++x) {
                for (int c = 0; c < 3; ++c) dark.rgba[(size_t(y) * 360 + x) * 4 + c] = 0;
            }
        }
        ASSERT_NO_THROW(writePng(dir_.file("blacked.png"), dark));
        EXPECT_EQ(r["full_scan_black"].get<double>(), estimate({dir_.file("blacked.png")})[0]["full_scan"].get<double>());
        EXPECT_EQ(r["saving"].get<double>(), r["full_scan_black"].get<double>() - e["full_scan"].get<double>());
        const std::string name = r["name"];
        if (name != "button" && name != "beyond") tiled += r["share"].get<double>();
        EXPECT_EQ(r["inside"].get<bool>(), name != "beyond");
    }
    const double aboveSelf = e["full_scan"].get<double>() - e["parameters"]["self"].get<double>();
    EXPECT_NEAR(tiled, aboveSelf, aboveSelf * 1e-9);
    EXPECT_GT(tiled, 0);
    // On a dark screen, whose averages the device's truncation moves most, the tiling's
    // percentages still add up to 100; darkening a few pixels saves less than one step of
    // the truncated averages, which the exact saving shows.
    std::ofstream(dir_.file("tiles.csv")) << "name,x,y,width,height\n"
                                             "a,0,0,200,300\nb,200,0,160,300\nc,0,300,360,480\nspeck,100,100,3,3\n";
    const nlohmann::json d = estimate({"--regions", dir_.file("tiles.csv"), dir_.file("dark.png")})[0];
    double percents = 0;
    for (int i = 0; i < 3; ++i) percents += d["regions"][i]["share_percent"].get<double>();
    EXPECT_NEAR(percents, 100, 1e-9);
    const nlohmann::json& speck = d["regions"][3];
    EXPECT_EQ(speck["saving"].get<double>(), 0);
    EXPECT_LT(speck["saving_untruncated"].get<double>(), 0);
    EXPECT_GT(speck["saving_untruncated"].get<double>(), -0.01);
    // The table says the same, and what a saving is; a csv holds the regions' own table.
    const Outcome table = run({"--regions", dir_.file("regions.csv"), dir_.file("light.png")});
    EXPECT_NE(table.out.find("regions of " + dir_.file("light.png")), std::string::npos) << table.out;
    EXPECT_NE(table.out.find("(clipped to the screen)"), std::string::npos) << table.out;
    const Outcome csv = run({"--format", "csv", "--regions", dir_.file("regions.csv"), dir_.file("light.png")});
    EXPECT_EQ(csv.out.rfind("file,name,x,y,width,height,inside,share,share_percent,full_scan_black,saving,saving_percent,"
                             "saving_untruncated\n", 0), 0u)
        << csv.out;
    // Bad regions files are one line naming the line.
    const std::pair<const char*, const char*> bad[] = {{"a,0,0,10\n", "line 1: takes name,x,y,width,height"},
                                                       {"a,0,0,0,10\n", "line 1: a is empty"},
                                                       {"a,0,-1,10,10\n", "line 1: y takes a whole number"},
                                                       {"a,0,0,1,1\na,1,1,1,1\n", "line 2: a is named twice"},
                                                       {"# nothing\n", "no regions"}};
    for (const auto& [text, message] : bad) {
        std::ofstream(dir_.file("bad.csv")) << text;
        const Outcome r = run({"--regions", dir_.file("bad.csv"), dir_.file("light.png")});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
    }
}

// A view hierarchy as `uiautomator dump` writes it is a set of regions: each view named by its
// resource-id, its share with what it holds and its own on top of that, the own shares adding
// up to the root's; what lies off the screen or has no size is listed as such.
TEST_F(AppDeveloper, ViewsFromAUiHierarchy) {
    std::ofstream(dir_.file("settings.xml"))
        << "<?xml version='1.0' encoding='UTF-8' standalone='yes' ?>\n"
           "<hierarchy rotation=\"0\">\n"
           "<node index=\"0\" text=\"\" resource-id=\"\" class=\"android.widget.FrameLayout\" bounds=\"[0,0][360,780]\">\n"
           "  <node index=\"0\" text=\"Settings &amp; more\" resource-id=\"com.example:id/toolbar\" class=\"android.widget.Toolbar\" bounds=\"[0,0][360,96]\"/>\n"
           "  <node index=\"1\" resource-id=\"com.example:id/list\" class=\"androidx.recyclerview.widget.RecyclerView\" bounds=\"[0,96][360,780]\">\n"
           "    <node index=\"0\" resource-id=\"com.example:id/row\" class=\"android.widget.LinearLayout\" bounds=\"[0,96][360,200]\">\n"
           "      <node index=\"0\" resource-id=\"android:id/title\" class=\"android.widget.TextView\" bounds=\"[32,120][300,176]\"/>\n"
           "    </node>\n"
           "    <node index=\"1\" resource-id=\"com.example:id/row\" class=\"android.widget.LinearLayout\" bounds=\"[0,200][360,304]\">\n"
           "      <node index=\"0\" resource-id=\"android:id/title\" class=\"android.widget.TextView\" bounds=\"[32,224][300,280]\"/>\n"
           "    </node>\n"
           "    <node index=\"2\" class=\"android.view.View\" bounds=\"[10,400][10,500]\"/>\n"
           "    <node index=\"3\" class=\"android.view.View\" bounds=\"[-20,700][400,900]\"/>\n"
           "    <node index=\"4\" class=\"android.view.View\" bounds=\"[400,0][500,10]\"/>\n"
           "  </node>\n"
           "</node>\n"
           "</hierarchy>\n";
    const nlohmann::json e = estimate({"--regions", dir_.file("settings.xml"), dir_.file("light.png")})[0];
    const nlohmann::json& views = e["regions"];
    std::vector<std::string> names;
    for (const nlohmann::json& v : views) names.push_back(v["name"]);
    EXPECT_EQ(names, (std::vector<std::string>{"FrameLayout[0]", "toolbar", "list", "list/row[0]", "list/row[0]/title",
                                               "list/row[1]", "list/row[1]/title", "View[2]", "View[3]", "View[4]"}));
    ASSERT_EQ(views.size(), 10u);
    EXPECT_NEAR(views[0]["share_percent"].get<double>(), 100, 1e-9);
    double own = 0;
    for (const nlohmann::json& v : views) own += v["own_share_percent"].get<double>();
    EXPECT_NEAR(own, 100, 1e-9);
    // A view's own part is its share less what its views hold, where they do not overlap.
    EXPECT_NEAR(views[3]["own_share"].get<double>(),
                views[3]["share"].get<double>() - views[4]["share"].get<double>(), 1e-9);
    EXPECT_EQ(views[4]["own_share"], views[4]["share"]);
    EXPECT_EQ(views[4]["parent"], "list/row[0]");
    EXPECT_EQ(views[4]["depth"], 3);
    EXPECT_TRUE(views[0]["parent"].is_null());
    const std::string placements[] = {"on the screen", "of zero size", "clipped to the screen", "off the screen"};
    EXPECT_EQ(views[0]["placement"], placements[0]);
    EXPECT_EQ(views[7]["placement"], placements[1]);
    EXPECT_EQ(views[8]["placement"], placements[2]);
    EXPECT_EQ(views[9]["placement"], placements[3]);
    EXPECT_EQ(views[7]["share"], 0);
    const Outcome table = run({"--regions", dir_.file("settings.xml"), dir_.file("light.png")});
    ASSERT_EQ(table.status, 0) << table.err;
    EXPECT_NE(table.out.find("views of " + dir_.file("light.png")), std::string::npos) << table.out;
    EXPECT_NE(table.out.find("\n      list/row[0]/title "), std::string::npos) << table.out;
    EXPECT_NE(table.out.find("(of zero size)"), std::string::npos) << table.out;
    const Outcome rows = run({"--format", "csv", "--regions", dir_.file("settings.xml"), dir_.file("light.png")});
    EXPECT_NE(rows.out.find(",placement,depth,parent,own_share,own_share_percent"), std::string::npos) << rows.out;
    // Hostile or broken hierarchies: one line naming the file, nothing else.
    const std::string deep = [] {
        std::string t = "<hierarchy>";
        for (int i = 0; i < 300; ++i) t += "<node bounds=\"[0,0][1,1]\">";
        return t;
    }();
    const std::string many = [] {
        std::string t = "<hierarchy>";
        for (int i = 0; i < 20001; ++i) t += "<node bounds=\"[0,0][1,1]\"/>";
        return t + "</hierarchy>";
    }();
    const std::pair<std::string, std::string> bad[] = {
        {"<?xml version=\"1.0\"?>\n<!DOCTYPE h [<!ENTITY a \"aaaa\"><!ENTITY b \"&a;&a;&a;\">]>\n<h><node bounds=\"[0,0][1,1]\" text=\"&b;\"/></h>",
         "line 2: declares a document type"},
        {"<h><node bounds=\"[0,0][1,1]\" text=\"&nowhere;\"/></h>", "undefined entity"},
        {"<h>\n<node text=\"no bounds\"/></h>", "line 2: a node without bounds"},
        {"<h><node bounds=\"[0,0][1,1][2,2]\"/></h>", "bounds take [x1,y1][x2,y2]"},
        {"<h><node bounds=\"[0,0][9999999999,1]\"/></h>", "bounds take [x1,y1][x2,y2]"},
        {"<h><node bounds=\"[0,0][1,1]\">", "not a view hierarchy as uiautomator dump writes it"},
        {"<h></h>", "no views"},
        {deep, "nests deeper than 256"},
        {many, "holds more than 20000 views"},
    };
    for (const auto& [text, message] : bad) {
        std::ofstream(dir_.file("bad.xml")) << text;
        const Outcome r = run({"--regions", dir_.file("bad.xml"), dir_.file("light.png")});
        EXPECT_EQ(r.status, 1) << message;
        EXPECT_EQ(r.err.rfind("pixpower: " + dir_.file("bad.xml") + ": ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
}

TEST_F(AppDeveloper, PowerMapIsAPicture) {
    const Outcome r = run({"--power-map", dir_.file("map.png"), dir_.file("dark.png")});
    ASSERT_EQ(r.status, 0) << r.err;
    const RgbaImage map = loadImage(dir_.file("map.png"));
    EXPECT_EQ(map.width, 1600u);
    // The colours start where the bar does, at 0: a screen of bright red over dark blue
    // (which draws less, but not nothing) has both halves coloured, none left grey.
    RgbaImage halves{360, 780, std::vector<uint8_t>(size_t{360} * 780 * 4, 255)};
    for (size_t i = 0; i < size_t{360} * 780; ++i) {
        const bool top = i < size_t{360} * 390;
        halves.rgba[i * 4] = top ? 220 : 20;
        halves.rgba[i * 4 + 1] = top ? 30 : 20;
        halves.rgba[i * 4 + 2] = top ? 30 : 90;
    }
    writePng(dir_.file("halves.png"), halves);
    ASSERT_EQ(run({"--power-map", dir_.file("halves-map.png"), dir_.file("halves.png")}).status, 0);
    const RgbaImage drawn = loadImage(dir_.file("halves-map.png"));
    // Down the middle of the picture, which stands on the left of the canvas.
    size_t coloured = 0, grey = 0;
    for (uint32_t y = drawn.height / 8; y < drawn.height * 7 / 8; ++y) {
        const uint8_t* p = &drawn.rgba[(size_t(y) * drawn.width + drawn.width / 4) * 4];
        (p[0] == p[1] && p[1] == p[2] ? grey : coloured) += 1;
    }
    EXPECT_EQ(grey, 0u) << coloured << " coloured";
    // A bar fixed far above the screen's cells (as for maps of several screens side by side)
    // leaves them all near nothing: plain grey.
    ASSERT_EQ(run({"--power-map", dir_.file("fixed.png"), "--power-map-top", "1e6", dir_.file("halves.png")}).status, 0);
    const RgbaImage fixed = loadImage(dir_.file("fixed.png"));
    size_t plain = 0;
    for (uint32_t y = fixed.height / 8; y < fixed.height * 7 / 8; ++y) {
        const uint8_t* p = &fixed.rgba[(size_t(y) * fixed.width + fixed.width / 4) * 4];
        plain += p[0] == p[1] && p[1] == p[2];
    }
    EXPECT_EQ(plain, size_t{fixed.height * 7 / 8 - fixed.height / 8});
    EXPECT_EQ(run({"--power-map", dir_.file("fixed.png"), "--power-map-top", "0", dir_.file("halves.png")}).status, 2);
    EXPECT_EQ(run({"--power-map", dir_.file("map.png"), dir_.file("dark.png"), dir_.file("light.png")}).status, 2);
}

// Stills and recordings compared against the first, and a budget that fails the run only
// after the whole report: light after dark goes over a 10 % increase, dark after light
// does not.
TEST_F(AppDeveloper, ComparisonsAndBudgets) {
    const nlohmann::json both = estimate({"--compare", dir_.file("dark.png"), dir_.file("light.png")});
    EXPECT_TRUE(both[0]["vs_first"]["sampled"].is_null());
    EXPECT_EQ(both[1]["vs_first"]["full_scan"].get<double>(), both[1]["full_scan"].get<double>() - both[0]["full_scan"].get<double>());
    EXPECT_GT(both[1]["vs_first"]["sampled_percent"].get<double>(), 100);
    const Outcome table = run({"--compare", dir_.file("light.png"), dir_.file("dark.png")});
    EXPECT_NE(table.out.find("sampled vs first   full scan vs first"), std::string::npos) << table.out;
    EXPECT_NE(table.out.find("(negative: less power)"), std::string::npos) << table.out;

    const Outcome over = run({"--max-increase", "10", dir_.file("dark.png"), dir_.file("light.png")});
    EXPECT_EQ(over.status, 3);
    EXPECT_NE(over.out.find("light.png"), std::string::npos) << "the report comes whole";
    EXPECT_NE(over.err.find("over budget: " + dir_.file("light.png")), std::string::npos) << over.err;
    EXPECT_EQ(run({"--max-increase", "10", dir_.file("light.png"), dir_.file("dark.png")}).status, 0);
    EXPECT_EQ(run({"--max-power", "100", dir_.file("light.png")}).status, 3);
    EXPECT_EQ(run({"--max-power", "1000", dir_.file("light.png")}).status, 0);
    EXPECT_EQ(run({"--max-power", "0", dir_.file("light.png")}).status, 2);

    writeRecording(dir_.file("light.mkv"), "ffv1", AVRational{1, 10}, frames(kWhite, 0, 10));
    writeRecording(dir_.file("dark.mkv"), "ffv1", AVRational{1, 10}, frames(Colour{30, 30, 30}, 0, 10));
    const Outcome flows = run({"timeline", "--max-increase", "10", dir_.file("dark.mkv"), dir_.file("light.mkv")});
    EXPECT_EQ(flows.status, 3) << flows.err;
    EXPECT_NE(flows.out.find("sampled vs first"), std::string::npos) << flows.out;
    EXPECT_EQ(run({"timeline", "--max-increase", "10", dir_.file("light.mkv"), dir_.file("dark.mkv")}).status, 0);
    EXPECT_EQ(run({"timeline", "--max-energy", "100", dir_.file("light.mkv")}).status, 3);
    EXPECT_EQ(run({"timeline", "--max-energy", "1000", dir_.file("light.mkv")}).status, 0);

    // The same flow recorded for twice as long draws twice the energy at the same mean
    // power: the increase is of the mean, and a darker flow of another length is said with
    // both lengths.
    writeRecording(dir_.file("light-long.mkv"), "ffv1", AVRational{1, 10}, frames(kWhite, 0, 20));
    const Outcome longer = run({"timeline", "--max-increase", "10", dir_.file("light.mkv"), dir_.file("light-long.mkv")});
    EXPECT_EQ(longer.status, 0) << longer.err;
    const Outcome lengths = run({"timeline", "--max-increase", "10", dir_.file("dark.mkv"), dir_.file("light-long.mkv")});
    EXPECT_EQ(lengths.status, 3);
    EXPECT_NE(lengths.err.find("(full-scan mean power, 2.00 s against 1.00 s)"), std::string::npos) << lengths.err;
    const Outcome summary = run({"timeline", "--format", "json", dir_.file("light.mkv")});
    ASSERT_EQ(summary.status, 0) << summary.err;
    const nlohmann::json two = nlohmann::json::parse(summary.out);
    const std::string between = std::to_string(1.5 * two[0]["summary"]["energy_full_scan"].get<double>());
    EXPECT_EQ(run({"timeline", "--max-energy", between, dir_.file("light.mkv")}).status, 0);
    EXPECT_EQ(run({"timeline", "--max-energy", between, dir_.file("light-long.mkv")}).status, 3) << "the energy is the whole";
}

// A screen whose samples fall in one pixel column is marked with what its sampled figure is
// likely off by: nothing on a uniform screen, much on one of narrow stripes; a screen whose
// samples spread is not marked.
TEST_F(AppDeveloper, TheSampledFigureSaysWhenItRestsOnFewColumns) {
    RgbaImage stripes{100, 800, std::vector<uint8_t>(size_t{100} * 800 * 4, 255)};
    for (size_t i = 0; i < size_t{100} * 800; ++i) {
        if (i % 10 >= 5) std::fill_n(&stripes.rgba[i * 4], 3, 0);
    }
    writePng(dir_.file("stripes.png"), stripes);
    writePng(dir_.file("uniform.png"), RgbaImage{100, 800, std::vector<uint8_t>(size_t{100} * 800 * 4, 200)});
    const nlohmann::json marked = estimate({dir_.file("stripes.png"), dir_.file("uniform.png"), dir_.file("light.png")});
    EXPECT_EQ(marked[0]["pattern"]["columns"], 1);
    EXPECT_TRUE(marked[0]["few_columns"].get<bool>());
    EXPECT_GT(marked[0]["likely_error_percent"].get<double>(), 50);
    EXPECT_TRUE(marked[1]["few_columns"].get<bool>());
    EXPECT_EQ(marked[1]["likely_error_percent"].get<double>(), 0);
    EXPECT_FALSE(marked[2]["few_columns"].get<bool>());
    EXPECT_TRUE(marked[2]["likely_error_percent"].is_null());
    const Outcome table = run({dir_.file("stripes.png"), dir_.file("light.png")});
    EXPECT_NE(table.out.find("sampled off by\n"), std::string::npos) << table.out;
    EXPECT_NE(table.out.find("~" + percent(marked[0]["likely_error_percent"].get<double>()) + " !\n"), std::string::npos)
        << table.out;
    EXPECT_NE(table.out.find("     -\n"), std::string::npos) << "the spread one unmarked: " << table.out;
    // A recording of that size is marked in its summary.
    writeRecording(dir_.file("stripes.mkv"), "ffv1", AVRational{1, 10}, frames(kWhite, 0, 2), 100, 800);
    const Outcome timeline = run({"timeline", "--format", "json", dir_.file("stripes.mkv")});
    ASSERT_EQ(timeline.status, 0) << timeline.err;
    EXPECT_TRUE(nlohmann::json::parse(timeline.out)[0]["summary"]["few_columns"].get<bool>());
}

// A change gated against the main branch's run: each input against the baseline entry of
// its file name, the verdict in every record, and what either side lacks said.
TEST_F(AppDeveloper, BaselinesFromAnEarlierRun) {
    std::filesystem::create_directories(dir_.file("main"));
    std::filesystem::create_directories(dir_.file("pr"));
    std::filesystem::copy_file(dir_.file("dark.png"), dir_.file("main/settings.png"));
    std::filesystem::copy_file(dir_.file("dark.png"), dir_.file("main/gone.png"));
    std::filesystem::copy_file(dir_.file("light.png"), dir_.file("pr/settings.png"));
    std::filesystem::copy_file(dir_.file("light.png"), dir_.file("pr/new.png"));
    const Outcome mainRun = run({"--format", "json", dir_.file("main/settings.png"), dir_.file("main/gone.png")});
    ASSERT_EQ(mainRun.status, 0) << mainRun.err;
    std::ofstream(dir_.file("main.json")) << mainRun.out;
    const std::string base = dir_.file("main.json");

    const Outcome lighter = run({"--baseline", base, "--max-increase", "10", "--format", "json", dir_.file("pr/settings.png"),
                                 dir_.file("pr/new.png")});
    EXPECT_EQ(lighter.status, 3) << lighter.err;
    const nlohmann::json j = nlohmann::json::parse(lighter.out);
    EXPECT_TRUE(j[0]["budget"]["over"].get<bool>());
    EXPECT_EQ(j[0]["baseline"]["file"], dir_.file("main/settings.png"));
    const double before = nlohmann::json::parse(mainRun.out)[0]["full_scan"].get<double>();
    EXPECT_EQ(j[0]["baseline"]["value"].get<double>(), before);
    EXPECT_EQ(j[0]["baseline"]["change"].get<double>(), j[0]["full_scan"].get<double>() - before);
    EXPECT_FALSE(j[1]["budget"]["over"].get<bool>()) << "nothing to compare it with";
    EXPECT_TRUE(j[1]["baseline"]["file"].is_null());
    EXPECT_NE(lighter.err.find("against " + base + "'s " + dir_.file("main/settings.png")), std::string::npos) << lighter.err;
    EXPECT_NE(lighter.err.find(base + " holds " + dir_.file("main/gone.png") + ", which is not among the inputs"),
              std::string::npos) << lighter.err;
    const Outcome table = run({"--baseline", base, dir_.file("pr/settings.png"), dir_.file("pr/new.png")});
    EXPECT_NE(table.out.find("against the baseline " + base), std::string::npos) << table.out;
    EXPECT_NE(table.out.find("not in the baseline"), std::string::npos) << table.out;
    EXPECT_NE(table.out.find(dir_.file("main/gone.png") + ": in the baseline, not given"), std::string::npos) << table.out;
    // The same, for a CI summary: a Markdown table, a row per input, the one over budget marked.
    const Outcome markdown = run({"--baseline", base, "--max-increase", "10", "--format", "markdown",
                                  dir_.file("pr/settings.png"), dir_.file("pr/new.png")});
    EXPECT_EQ(markdown.status, 3);
    EXPECT_EQ(markdown.out.rfind("| file | width | height | sampled | full_scan |", 0), 0u) << markdown.out;
    EXPECT_EQ(std::count(markdown.out.begin(), markdown.out.end(), '\n'), 4) << markdown.out;
    EXPECT_NE(markdown.out.find("| **" + dir_.file("pr/settings.png") + "** (over budget) |"), std::string::npos) << markdown.out;
    EXPECT_NE(markdown.out.find("| " + dir_.file("pr/new.png") + " |"), std::string::npos) << markdown.out;
    EXPECT_EQ(markdown.out.find("calibration"), std::string::npos) << "the run's context is the exact formats'";
    std::filesystem::copy_file(dir_.file("light.png"), dir_.file("a|b.png"));
    const Outcome bar = run({"--format", "markdown", dir_.file("a|b.png")});
    EXPECT_NE(bar.out.find("a\\|b.png |"), std::string::npos) << bar.out;
    // A name that is not UTF-8 is written to the json with its bad bytes replaced, and still
    // meets its baseline entry; a Markdown table of it is written too.
    const std::string odd = dir_.file("main/caf\xe9.png");
    std::filesystem::copy_file(dir_.file("light.png"), odd);
    const Outcome oddRun = run({"--format", "json", odd});
    ASSERT_EQ(oddRun.status, 0) << oddRun.err;
    std::ofstream(dir_.file("odd.json")) << oddRun.out;
    const Outcome oddAgain = run({"--baseline", dir_.file("odd.json"), "--max-increase", "10", "--format", "markdown", odd});
    EXPECT_EQ(oddAgain.status, 0) << oddAgain.err;
    EXPECT_EQ(oddAgain.err.find("not among the inputs"), std::string::npos) << oddAgain.err;
    EXPECT_NE(oddAgain.out.find("| +0.00% |"), std::string::npos) << oddAgain.out;
    // The same screen passes, and the first input is no longer what it is compared with.
    EXPECT_EQ(run({"--baseline", base, "--max-increase", "10", dir_.file("main/settings.png")}).status, 0);
    EXPECT_EQ(run({"--baseline", base, "--max-increase", "10", dir_.file("main/settings.png"), dir_.file("pr/new.png")}).status, 0);

    // Recordings: against the mean power of the baseline's recording of the same name.
    writeRecording(dir_.file("main/flow.mkv"), "ffv1", AVRational{1, 10}, frames(Colour{30, 30, 30}, 0, 10));
    writeRecording(dir_.file("pr/flow.mkv"), "ffv1", AVRational{1, 10}, frames(kWhite, 0, 20));
    const Outcome flows = run({"timeline", "--format", "json", dir_.file("main/flow.mkv")});
    ASSERT_EQ(flows.status, 0) << flows.err;
    std::ofstream(dir_.file("flows.json")) << flows.out;
    const Outcome flow = run({"timeline", "--baseline", dir_.file("flows.json"), "--max-increase", "10", "--format", "json",
                              dir_.file("pr/flow.mkv")});
    EXPECT_EQ(flow.status, 3) << flow.err;
    EXPECT_TRUE(nlohmann::json::parse(flow.out)[0]["budget"]["over"].get<bool>());
    EXPECT_NE(flow.err.find("2.00 s against 1.00 s"), std::string::npos) << flow.err;
    EXPECT_EQ(run({"timeline", "--baseline", dir_.file("flows.json"), "--max-increase", "10", dir_.file("main/flow.mkv")}).status, 0);

    // Reports that are none, or of the other kind, or ambiguous: one line naming the file.
    const std::pair<std::string, std::string> broken[] = {
        {"{}", "is no report pixpower --format json wrote"},
        {"[{\"file\": \"a.png\"}]", "entry 1 has no number \"sampled\""},
        {"[{\"file\": \"x/a.png\", \"sampled\": 1, \"full_scan\": 1}, {\"file\": \"y/a.png\", \"sampled\": 1, \"full_scan\": 1}]",
         "entry 2: two entries are called a.png"},
        {flows.out, "entry 1 is of a recording: the baseline of stills is what pixpower --format json wrote"},
        {"not json", "not json"},
    };
    for (const auto& [text, said] : broken) {
        std::ofstream(dir_.file("bad.json")) << text;
        const Outcome r = run({"--baseline", dir_.file("bad.json"), dir_.file("pr/settings.png")});
        EXPECT_EQ(r.status, 1) << text;
        EXPECT_EQ(r.err.rfind("pixpower: " + dir_.file("bad.json") + ": " + said, 0), 0u) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(r.out, "") << "refused before anything is estimated";
    }
}

// The budgets on the figure the phone reports: a screen whose samples all fall on its dark
// half is under a budget its full scan is over.
TEST_F(AppDeveloper, BudgetsOnTheSampledFigure) {
    // Columns of white and black in a repeating pattern the samples cannot all meet alike.
    RgbaImage half{360, 780, std::vector<uint8_t>(size_t{360} * 780 * 4, 255)};
    for (size_t y = 0; y < half.height; ++y) {
        for (size_t x = 0; x < half.width; ++x) {
            if ((x * 7 + y * 3) % 11 < 6) std::fill_n(&half.rgba[(y * half.width + x) * 4], 3, 0);
        }
    }
    writePng(dir_.file("half.png"), half);
    const nlohmann::json figures = estimate({dir_.file("half.png")});
    const double sampled = figures[0]["sampled"].get<double>(), fullScan = figures[0]["full_scan"].get<double>();
    ASSERT_NE(sampled, fullScan);
    const std::string between = std::to_string((sampled + fullScan) / 2);
    const int overOnFull = fullScan > sampled ? 3 : 0;
    EXPECT_EQ(run({"--max-power", between, dir_.file("half.png")}).status, overOnFull);
    const Outcome onSampled = run({"--budget-on", "sampled", "--max-power", between, dir_.file("half.png")});
    EXPECT_EQ(onSampled.status, 3 - overOnFull) << onSampled.err;
    if (onSampled.status == 3) {
        EXPECT_NE(onSampled.err.find("(sampled power)"), std::string::npos) << onSampled.err;
    }
    const Outcome noPanel = run({"--budget-on", "panel", dir_.file("half.png")});
    EXPECT_EQ(noPanel.status, 2);
    EXPECT_NE(noPanel.err.find("--budget-on panel needs --panel"), std::string::npos) << noPanel.err;
    EXPECT_EQ(run({"--budget-on", "phone", dir_.file("half.png")}).status, 2);
}

}  // namespace
}  // namespace pixpower
