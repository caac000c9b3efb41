// Timelines of recordings: the exact energy of lossless ones, level schedules, variable
// frame rates, --every, lossy codecs, repeated frames, one core, the per-second rows and
// the plot.
#include "tests/tools/support/timeline_fixture.h"

namespace pixpower {
namespace {

// 1 s of white then 2 s of black at 10 frames a second, lossless: with the defaults at
// level 255 the energy is exactly 442.5 × 1 + 39 × 2, sampled and full-image alike.
TEST_F(Timeline, LosslessRecordingGivesTheExactEnergy) {
    const std::string file = dir_.file("white-black.mkv");
    writeRecording(file, "ffv1", AVRational{1, 10}, whiteThenBlack());
    const nlohmann::json t = timelineJson({file});
    ASSERT_EQ(t.size(), 1u);
    const nlohmann::json& s = t[0]["summary"];
    EXPECT_EQ(s["energy_sampled"].get<double>(), 442.5 * 1 + 39 * 2);
    EXPECT_EQ(s["energy_full_scan"].get<double>(), 442.5 * 1 + 39 * 2);
    EXPECT_EQ(s["duration_seconds"].get<double>(), 3.0);
    EXPECT_EQ(s["mean_sampled"].get<double>(), (442.5 + 78) / 3);
    EXPECT_EQ(s["frames_decoded"], 30);
    EXPECT_EQ(s["frames_estimated"], 30);
    EXPECT_TRUE(s["complete"].get<bool>());
    EXPECT_EQ(s["difference_percent"].get<double>(), 0.0);
    const nlohmann::json& frames = t[0]["frames"];
    ASSERT_EQ(frames.size(), 30u);
    EXPECT_EQ(frames[9]["sampled"].get<double>(), 442.5);
    EXPECT_EQ(frames[10]["sampled"].get<double>(), 39.0);
    EXPECT_EQ(frames[10]["seconds"].get<double>(), 1.0);
    EXPECT_EQ(frames[29]["held_seconds"].get<double>(), 0.1 * 1000 / 1000);

    // The table: rounded summary and a figure per second.
    const Outcome table = run({"timeline", file});
    ASSERT_EQ(table.status, 0) << table.err;
    EXPECT_NE(table.out.find("30 frames decoded, 30 estimated"), std::string::npos) << table.out;
    EXPECT_NE(table.out.find("520.5 "), std::string::npos);
    EXPECT_NE(table.out.find("  0.0 - 1.0               442.5        442.5"), std::string::npos) << table.out;
    EXPECT_NE(table.out.find("  2.0 - 3.0               39.00        39.00"), std::string::npos);
    EXPECT_NE(table.out.find("mJ"), std::string::npos);

    // Csv: every frame row exactly, then the summary.
    const Outcome csv = run({"timeline", "--format", "csv", file});
    ASSERT_EQ(csv.status, 0) << csv.err;
    EXPECT_NE(csv.out.find(file + ",10,1,0.1,255,39,39\n"), std::string::npos) << csv.out;
    EXPECT_NE(csv.out.find("\n\nfile,width,height,codec,start_seconds,duration_seconds,complete"), std::string::npos);
    EXPECT_NE(csv.out.find(file + ",64,48,ffv1,0,3,true,30,30,28,1,173.5,173.5,520.5,520.5,0,,,,,,,3,false,defaults,,,,none,full,true,,,800"),
              std::string::npos)
        << csv.out;
    // The csv summary has a column for every field the json summary can hold.
    const std::string header = csv.out.substr(csv.out.find("\n\nfile,") + 2);
    std::ofstream(dir_.file("levels.csv")) << "0,255\n";
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {file}, {"--battery-voltage", "3.8", file, file}}) {
        const nlohmann::json j = timelineJson(args);
        for (const auto& field : j[1 % j.size()]["summary"].items()) {
            EXPECT_NE(header.find("," + field.key() + ","), std::string::npos) << field.key();
        }
    }
    EXPECT_NE(header.find(",stopped_because,"), std::string::npos);
    EXPECT_NE(header.find(",rotation_degrees,size_changes,"), std::string::npos);
}

// A level csv switching from 255 to 20 half-way through 3 s of white.
TEST_F(Timeline, LevelScheduleSplitsTheEnergy) {
    const std::string file = dir_.file("white.mkv");
    writeRecording(file, "ffv1", AVRational{1, 10}, frames(kWhite, 0, 30));
    std::ofstream(dir_.file("levels.csv")) << "seconds,level\n0,255\n1.5,20\n";
    const nlohmann::json t = timelineJson({"--levels", dir_.file("levels.csv"), file});
    const zelolun::PixPowerParams defaults = {800, 39, 845, 905, 1715, 116};
    const zelolun::ChannelAverages white = {255, 255, 255};
    const double at20 = zelolun::evaluatePixPowerModel(white, 20, defaults);
    EXPECT_EQ(at20, 70.64705882352942);
    EXPECT_NEAR(t[0]["summary"]["energy_sampled"].get<double>(), 442.5 * 1.5 + at20 * 1.5, 1e-9);
    EXPECT_EQ(t[0]["frames"][14]["level"], 255);
    EXPECT_EQ(t[0]["frames"][15]["level"], 20);
    EXPECT_EQ(t[0]["frames"][15]["sampled"].get<double>(), at20);
    EXPECT_EQ(t[0]["parameters"]["levels"]["source"], dir_.file("levels.csv"));
    EXPECT_EQ(t[0]["parameters"]["levels"]["schedule"], nlohmann::json::parse("[[0.0, 255], [1.5, 20]]"));

    // A change inside a frame's time is followed within it: level 20 from 0.25 s, frames
    // of 0.1 s.
    std::ofstream(dir_.file("inside.csv")) << "0,255\n0.25,20\n";
    const nlohmann::json inside = timelineJson({"--levels", dir_.file("inside.csv"), file});
    EXPECT_NEAR(inside[0]["summary"]["energy_sampled"].get<double>(), 442.5 * 0.25 + at20 * 2.75, 1e-9);

    // A byte-order mark before the first row, and a change far past the end: the first row
    // still holds from the start, and the far change never wraps round to it.
    std::ofstream(dir_.file("marked.csv")) << "\xEF\xBB\xBF" "0,255\n1.5,20\n";
    EXPECT_NEAR(timelineJson({"--levels", dir_.file("marked.csv"), file})[0]["summary"]["energy_sampled"].get<double>(),
                442.5 * 1.5 + at20 * 1.5, 1e-9);
    std::ofstream(dir_.file("far.csv")) << "0,255\n1e15,0\n";
    EXPECT_EQ(timelineJson({"--levels", dir_.file("far.csv"), file})[0]["summary"]["energy_sampled"].get<double>(),
              442.5 * 3);

    // --level and --levels together are a usage error.
    EXPECT_EQ(run({"timeline", "--level", "3", "--levels", dir_.file("levels.csv"), file}).status, 2);
}

// Frames of their own lengths: each lasts until the next, the last until the stream ends.
TEST_F(Timeline, VariableFrameRateIsFollowed) {
    const std::string file = dir_.file("vfr.mkv");
    writeRecording(file, "ffv1", AVRational{1, 1000},
                   {{kWhite, 0, 100}, {kBlack, 100, 200}, {kWhite, 300, 400}, {kBlack, 700, 300}});
    const nlohmann::json t = timelineJson({file});
    const nlohmann::json& s = t[0]["summary"];
    EXPECT_EQ(s["duration_seconds"].get<double>(), 1.0);
    EXPECT_NEAR(s["energy_sampled"].get<double>(), 442.5 * 0.1 + 39 * 0.2 + 442.5 * 0.4 + 39 * 0.3, 1e-9);
    const std::vector<double> held = {0.1, 0.2, 0.4, 0.3};
    for (size_t i = 0; i < held.size(); ++i) {
        EXPECT_NEAR(t[0]["frames"][i]["held_seconds"].get<double>(), held[i], 1e-12) << i;
    }
}

// --every 4: frames 0, 4, 8, ... are estimated, each holding for four frames. White frame
// 8 therefore stands until 1.2 s although black starts at 1 s.
TEST_F(Timeline, EveryKthFrameHoldsUntilTheNext) {
    const std::string file = dir_.file("white-black.mkv");
    writeRecording(file, "ffv1", AVRational{1, 10}, whiteThenBlack());
    const nlohmann::json t = timelineJson({"--every", "4", file});
    const nlohmann::json& s = t[0]["summary"];
    EXPECT_EQ(s["frames_decoded"], 30);
    EXPECT_EQ(s["frames_estimated"], 8);
    EXPECT_EQ(s["every"], 4);
    EXPECT_NEAR(s["energy_sampled"].get<double>(), 442.5 * 1.2 + 39 * 1.8, 1e-9);
    EXPECT_EQ(t[0]["frames"][2]["frame"], 8);
    EXPECT_NEAR(t[0]["frames"][2]["held_seconds"].get<double>(), 0.4, 1e-12);
    const Outcome table = run({"timeline", "--every", "4", file});
    EXPECT_NE(table.out.find("every 4th frame estimated"), std::string::npos) << table.out;
}

// H.264 in MP4, as phones record, and VP9 in WebM: colours come back through 4:2:0 YUV,
// so the energy is close but not exact. Within 1 % of the lossless figure.
TEST_F(Timeline, LossyRecordingsAreCloseToTheLosslessFigure) {
    const std::pair<std::string, std::string> cases[] = {{"white-black.mp4", "libx264"},
                                                         {"white-black.webm", "libvpx-vp9"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.second);
        const std::string file = dir_.file(c.first);
        writeRecording(file, c.second, AVRational{1, 10}, whiteThenBlack(), 320, 640);
        const nlohmann::json t = timelineJson({file});
        const nlohmann::json& s = t[0]["summary"];
        EXPECT_EQ(t[0]["codec"], c.second == "libx264" ? "h264" : "vp9");
        EXPECT_EQ(s["frames_decoded"], 30);
        EXPECT_NEAR(s["duration_seconds"].get<double>(), 3.0, 1e-9);
        EXPECT_NEAR(s["energy_sampled"].get<double>(), 520.5, 520.5 * 0.01);
        EXPECT_NEAR(s["energy_full_scan"].get<double>(), 520.5, 520.5 * 0.01);
    }
}

// Progress goes to stderr only when it is a terminal, and is wiped before the report.
TEST_F(Timeline, ProgressOnlyOnATerminal) {
    const std::string file = dir_.file("white-black.mkv");
    writeRecording(file, "ffv1", AVRational{1, 10}, whiteThenBlack());
    installProcessHooks();
    std::ostringstream out, err;
    ASSERT_EQ(runPixpower({"timeline", file}, Console{out, err, true}), 0);
    EXPECT_EQ(err.str().rfind("\r" + file + ": 0.0 s of 3.0 s", 0), 0u) << err.str();
    EXPECT_EQ(err.str().substr(err.str().size() - 4), "\r\033[K");
    EXPECT_EQ(run({"timeline", file}).err, "");
}

// The plot is a picture of the size PLplot was asked for.
TEST_F(Timeline, PlotIsWritten) {
    const std::string file = dir_.file("white-black.mkv");
    writeRecording(file, "ffv1", AVRational{1, 10}, whiteThenBlack());
    const Outcome r = run({"timeline", "--plot", dir_.file("power.png"), file});
    ASSERT_EQ(r.status, 0) << r.err;
    const Decoded plot = attempt([&] { return loadImage(dir_.file("power.png")); });
    ASSERT_TRUE(plot.ok) << plot.error;
    EXPECT_EQ(plot.image.width, 1400u);
    EXPECT_EQ(plot.image.height, 800u);
    const Outcome unwritable = run({"timeline", "--plot", dir_.file("no/such/dir/power.png"), file});
    EXPECT_EQ(unwritable.status, 1);
    EXPECT_NE(unwritable.err.find("power.png: No such file or directory"), std::string::npos) << unwritable.err;

    // Any file name makes a title: a byte that is no UTF-8 and PLplot's escape character
    // are drawn as text, and PLplot has nothing to say on the process's stderr.
    const std::string odd = dir_.file("caf\xe9 #u1.mkv");
    writeRecording(odd, "ffv1", AVRational{1, 10}, whiteThenBlack());
    fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    const std::string errFile = dir_.file("stderr.txt");
    const int capture = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(capture, 0);
    dup2(capture, STDERR_FILENO);
    close(capture);
    const Outcome titled = run({"timeline", "--plot", dir_.file("odd.png"), odd});
    fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    EXPECT_EQ(titled.status, 0) << titled.err;
    EXPECT_EQ(fileContents(errFile), "");
    EXPECT_TRUE(attempt([&] { return loadImage(dir_.file("odd.png")); }).ok);
}

// The per-second rows name their ends so that they can be told apart: a last stretch of a
// millisecond is not "1.0 - 1.0".
TEST_F(Timeline, PerSecondRowsNameTheirEnds) {
    const std::string file = dir_.file("tail.mkv");
    writeRecording(file, "ffv1", AVRational{1, 1000}, {{kWhite, 0, 1000}, {kBlack, 1000, 1}});
    const Outcome r = run({"timeline", file});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("per second:\n  from - to (s)         sampled   full image\n"
                         "  0.0 - 1.0               442.5        442.5\n"
                         "  1.000 - 1.001           39.00        39.00\n"),
              std::string::npos)
        << r.out;
}

// A frame with the previous one's pixels takes its figures instead of being measured, and
// they are exactly those it would measure: each against a recording of that screen alone.
TEST(TimelineRepeats, RepeatedFramesTakeTheFiguresTheyWouldMeasure) {
    TempDir dir;
    const RgbaImage top = appScreen(96, 160, lightAppTheme(), 0), scrolled = appScreen(96, 160, darkAppTheme(), 0);
    auto record = [&](const std::string& name, const std::vector<const RgbaImage*>& shown) {
        RecordingWriter writer;
        writer.open(dir.file(name), "ffv1", 96, 160, AVRational{1, 10});
        for (size_t i = 0; i < shown.size(); ++i) writer.write(*shown[i], static_cast<int64_t>(i), 1);
        writer.finish();
        return dir.file(name);
    };
    const std::string flow = record("flow.mkv", {&top, &top, &top, &scrolled, &scrolled, &top});
    const nlohmann::json t = timelineJson({flow});
    EXPECT_EQ(t[0]["summary"]["frames_estimated"].get<int>(), 6);
    EXPECT_EQ(t[0]["summary"]["frames_repeated"].get<int>(), 3);  // the 2nd and 3rd top, the 2nd scrolled
    const nlohmann::json alone[2] = {timelineJson({record("top.mkv", {&top})}), timelineJson({record("scrolled.mkv", {&scrolled})})};
    const int which[6] = {0, 0, 0, 1, 1, 0};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const nlohmann::json& own = alone[which[i]][0]["frames"][0];
        EXPECT_EQ(t[0]["frames"][i]["sampled"].get<double>(), own["sampled"].get<double>());
        EXPECT_EQ(t[0]["frames"][i]["full_scan"].get<double>(), own["full_scan"].get<double>());
    }
    EXPECT_NE(alone[0][0]["frames"][0]["full_scan"], alone[1][0]["frames"][0]["full_scan"]);
    EXPECT_EQ(alone[0][0]["summary"]["frames_repeated"].get<int>(), 0);
}

// The sample writer's encoders have a fixed thread count: the same frames make the same
// bytes on one core as on all of them, so what the docs show of the sample recordings is
// what any machine gives. In MP4: Matroska writes a segment id of its own each time.
TEST(TimelineOnOneCore, RecordingsAreWrittenTheSameOnAnyNumberOfCores) {
    TempDir dir;
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof(all), &all), 0);
    for (const char* codec : {"libx264", "libvpx-vp9"}) {
        SCOPED_TRACE(codec);
        auto write = [&](const std::string& name) {
            RecordingWriter writer;
            writer.open(dir.file(name), codec, 360, 640, AVRational{1, 10});
            for (int i = 0; i < 12; ++i) writer.write(appScreen(360, 640, lightAppTheme(), static_cast<uint32_t>(i) * 40), i, 1);
            writer.finish();
            return fileContents(dir.file(name));
        };
        std::string onOne;
        // On a thread of its own, so that the test's own affinity stays as it was.
        std::thread([&] {
            const cpu_set_t one = firstCpus(all, 1);
            if (sched_setaffinity(0, sizeof(one), &one) == 0) onOne = write(std::string("one-") + codec + ".mp4");
        }).join();
        const std::string onAll = write(std::string("all-") + codec + ".mp4");
        ASSERT_FALSE(onOne.empty());
        EXPECT_TRUE(onOne == onAll) << "the bytes differ with the number of cores";
    }
}

// On one usable core each frame is measured on the decoding thread as it comes out: the
// same figures, repeats and all, as on the pool's workers.
TEST(TimelineOnOneCore, MeasuresAsItDecodesWithTheSameFigures) {
    TempDir dir;
    const std::string file = dir.file("list.mp4");
    {
        RecordingWriter writer;
        writer.open(file, "libx264", 360, 640, AVRational{1, 10});
        for (int i = 0; i < 12; ++i) writer.write(appScreen(360, 640, lightAppTheme(), static_cast<uint32_t>(i / 3) * 40), i, 1);
        writer.finish();
    }
    const std::string odd = dir.file("odd.mkv");
    writeRecording(odd, "ffv1", AVRational{1, 10}, whiteThenBlack(), 33, 17);
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof(all), &all), 0);
    Outcome onOne{1, "", "not run"};
    // On a thread of its own, so that the test's own affinity stays as it was.
    std::thread([&] {
        const cpu_set_t one = firstCpus(all, 1);
        if (sched_setaffinity(0, sizeof(one), &one) != 0) return;
        onOne = run({"timeline", "--format", "json", file, odd});
    }).join();
    ASSERT_EQ(onOne.status, 0) << onOne.err;
    const Outcome onAll = run({"timeline", "--format", "json", file, odd});
    ASSERT_EQ(onAll.status, 0) << onAll.err;
    EXPECT_EQ(nlohmann::json::parse(onOne.out), nlohmann::json::parse(onAll.out));
    EXPECT_GT(nlohmann::json::parse(onOne.out)[1]["summary"]["frames_repeated"].get<int>(), 0);
}

}  // namespace
}  // namespace pixpower
