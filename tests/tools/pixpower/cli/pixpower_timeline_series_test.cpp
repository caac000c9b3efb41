// Screenshot series as timelines, and one frame of a recording or a series at a time.
#include "tests/tools/support/timeline_fixture.h"

namespace pixpower {
namespace {

// A series of screenshots, as UI test harnesses take them, is a timeline like a
// recording's: each shown from its time to the next, the last to the end row.
TEST_F(Timeline, ScreenshotSeriesIsATimeline) {
    std::filesystem::create_directory(dir_.file("shots"));
    ASSERT_NO_THROW(writePng(dir_.file("shots/white.png"), uniformScreen(64, 48, kWhite)));
    ASSERT_NO_THROW(writePng(dir_.file("shots/black.png"), uniformScreen(64, 48, kBlack)));
    const std::string series = dir_.file("shots/series.csv");
    std::ofstream(series) << "seconds,image\n0,white.png\n1.5,black.png\n\n4," << "\n";
    const nlohmann::json t = timelineJson({series});
    ASSERT_EQ(t.size(), 1u);
    const nlohmann::json& s = t[0]["summary"];
    EXPECT_TRUE(s["complete"].get<bool>());
    EXPECT_EQ(s["frames_decoded"].get<int>(), 2);
    EXPECT_EQ(s["duration_seconds"].get<double>(), 4.0);
    EXPECT_EQ(s["energy_sampled"].get<double>(), 442.5 * 1.5 + 39 * 2.5);
    EXPECT_EQ(s["energy_full_scan"].get<double>(), 442.5 * 1.5 + 39 * 2.5);
    EXPECT_EQ(t[0]["codec"], "screenshots");
    EXPECT_EQ(t[0]["frames"][1]["seconds"].get<double>(), 1.5);
    EXPECT_EQ(t[0]["frames"][1]["held_seconds"].get<double>(), 2.5);

    // With levels, a plot, a trace, and beside a recording of the same screens.
    const std::string recording = dir_.file("white-black.mkv");
    writeRecording(recording, "ffv1", AVRational{1, 10}, whiteThenBlack());
    std::ofstream(dir_.file("levels.csv")) << "0,255\n2,0\n";
    const Outcome both = run({"timeline", "--levels", dir_.file("levels.csv"), "--plot", dir_.file("p.png"), "--trace",
                              dir_.file("t.json"), series, recording});
    EXPECT_EQ(both.status, 0) << both.err;
    EXPECT_NE(both.out.find("comparison against the first (negative: less energy than the first):"), std::string::npos) << both.out;
    EXPECT_TRUE(attempt([&] { return loadImage(dir_.file("p.png")); }).ok);
    EXPECT_TRUE(nlohmann::json::parse(fileContents(dir_.file("t.json")))["traceEvents"].is_array());
    const nlohmann::json levelled = timelineJson({"--levels", dir_.file("levels.csv"), series});
    EXPECT_EQ(levelled[0]["summary"]["energy_full_scan"].get<double>(), 442.5 * 1.5 + 39 * 0.5 + 39 * 2);

    // A bad row is named by its line; a screenshot that cannot be read is damage there.
    struct Case {
        std::string text, error;
    };
    const Case cases[] = {
        {"seconds,image\n0\n1,\n", "line 2: expected seconds,image, not '0'"},
        {"seconds,image\n0,white.png\n0,black.png\n1,\n", "line 3: time 0 s does not come after the row before (line 2), in whole microseconds"},
        {"seconds,image\n0,white.png\nsoon,black.png\n1,\n",
         "line 3: time 'soon' is not a number of seconds from 0 to 10^9"},
        {"seconds,image\n0,white.png\n1,black.png\n", "no end: the last row gives the time the last screenshot "
                                                       "stops being shown, with the image left empty (such as '12.5,')"},
        {"seconds,image\n0,white.png\n1,\n2,black.png\n", "line 4: a row after the end (the row with no image, line 3)"},
        {"seconds,image\n", "no screenshot rows"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        const std::string bad = dir_.file("shots/bad.csv");
        std::ofstream(bad) << c.text;
        const Outcome r = run({"timeline", bad});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "pixpower: " + bad + ": " + c.error + "\n");
    }
    const std::string missing = dir_.file("shots/missing.csv");
    std::ofstream(missing) << "seconds,image\n0,white.png\n1,gone.png\n3,\n";
    const nlohmann::json part = stoppedSummary(missing, "line 3: " + dir_.file("shots/gone.png") + ": No such file");
    EXPECT_EQ(part["duration_seconds"].get<double>(), 1.0);
    EXPECT_EQ(part["energy_sampled"].get<double>(), 442.5);
}

// One frame of a recording or a series estimated like a screenshot: the frame shown at
// that time, with the same columns and the samples marked where asked.
TEST_F(Timeline, FrameAtATimeIsEstimatedLikeAScreenshot) {
    const std::string recording = dir_.file("white-black.mkv");
    writeRecording(recording, "ffv1", AVRational{1, 10}, whiteThenBlack());
    ASSERT_NO_THROW(writePng(dir_.file("white.png"), uniformScreen(64, 48, kWhite)));
    const Outcome still = run({"--format", "csv", dir_.file("white.png")});
    ASSERT_EQ(still.status, 0) << still.err;
    auto estimateAt = [&](const std::string& seconds) {
        const Outcome r = run({"--format", "json", "--at", seconds, recording});
        EXPECT_EQ(r.status, 0) << r.err;
        return nlohmann::json::parse(r.out)[0];
    };
    EXPECT_EQ(estimateAt("0")["sampled"].get<double>(), 442.5);
    EXPECT_EQ(estimateAt("0.95")["full_scan"].get<double>(), 442.5);
    EXPECT_EQ(estimateAt("1")["sampled"].get<double>(), 39.0);
    EXPECT_EQ(estimateAt("2.95")["sampled"].get<double>(), 39.0);
    // The same columns as a screenshot's, and which frame it was.
    const Outcome csv = run({"--format", "csv", "--at", "0.5", recording});
    std::string header = csv.out.substr(0, csv.out.find('\n'));
    ASSERT_NE(header.find(",frame,"), std::string::npos) << header;
    header.erase(header.find(",frame,"), 6);
    EXPECT_EQ(header, still.out.substr(0, still.out.find('\n')));
    EXPECT_EQ(estimateAt("0.95")["frame"], "the frame from 0.9 s");
    const Outcome marked = run({"--at", "0.5", "--show-samples", dir_.file("marked.png"), recording});
    EXPECT_EQ(marked.status, 0) << marked.err;
    EXPECT_TRUE(attempt([&] { return loadImage(dir_.file("marked.png")); }).ok);

    const Outcome late = run({"--at", "3", recording});
    EXPECT_EQ(late.status, 1);
    EXPECT_EQ(late.err, "pixpower: " + recording + ": ends at 3 s; --at takes a time before its end, not 3 s\n");
    EXPECT_EQ(run({"--at", "-1", recording}).status, 2);
    const Outcome png = run({"--at", "1", dir_.file("white.png")});
    EXPECT_EQ(png.status, 1);
    EXPECT_NE(png.err.find("a still image"), std::string::npos) << png.err;
}

}  // namespace
}  // namespace pixpower
