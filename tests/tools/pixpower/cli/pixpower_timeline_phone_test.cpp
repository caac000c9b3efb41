// Timelines of recordings as phones make them: a still screen as one long frame under a
// changing backlight, colours with and without the stream's tags, frame sizes that change,
// and the outputs people compare runs with.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "model/pix_power_params.h"
#include "model/power_estimator.h"
#include "tests/tools/support/pixpower_run.h"
#include "tools/pixpower/estimate/full_scan.h"
#include "tools/pixpower/calibration/app_screen.h"
#include "tools/samples/recording_writer.h"

namespace pixpower {
namespace {

const zelolun::PixPowerParams kDefaults = {800, 39, 845, 905, 1715, 116};

// Frames of `image` at the given pts, each lasting until the next and the last `last` ticks.
void writeFrames(const std::string& path, const std::string& codec, AVRational timeBase,
                 const std::vector<std::pair<RgbaImage, int64_t>>& frames, int64_t last,
                 AVPixelFormat format = AV_PIX_FMT_NONE, const WriterColour& colour = {}) {
    RecordingWriter writer;
    writer.open(path, codec, static_cast<int>(frames[0].first.width), static_cast<int>(frames[0].first.height),
                timeBase, format, colour);
    for (size_t i = 0; i < frames.size(); ++i) {
        const int64_t duration = i + 1 < frames.size() ? frames[i + 1].second - frames[i].second : last;
        writer.write(frames[i].first, frames[i].second, duration);
    }
    writer.finish();
}

class PhoneTimeline : public ::testing::Test {
protected:
    TempDir dir_;
};

// A still screen is one long frame: a level change inside it splits its row, the rows add
// up to the energy, and the plot and trace follow them.
TEST_F(PhoneTimeline, RowsFollowTheBacklightInsideAFrame) {
    const std::string file = dir_.file("still.mkv");
    writeFrames(file, "ffv1", AVRational{1, 10}, {{uniformScreen(64, 48, {255, 255, 255}), 0}}, 100);
    std::ofstream(dir_.file("levels.csv")) << "seconds,level\n0,255\n5,0\n";
    const nlohmann::json t = timelineJson({"--levels", dir_.file("levels.csv"), file});
    const nlohmann::json& s = t[0]["summary"];
    EXPECT_EQ(s["duration_seconds"].get<double>(), 10.0);
    EXPECT_EQ(s["energy_sampled"].get<double>(), 442.5 * 5 + 39 * 5);
    const nlohmann::json& rows = t[0]["frames"];
    ASSERT_EQ(rows.size(), 2u);
    double sum = 0;
    for (const nlohmann::json& row : rows) {
        EXPECT_EQ(row["frame"], 0);
        EXPECT_GT(row["held_seconds"].get<double>(), 0);
        sum += row["held_seconds"].get<double>() * row["full_scan"].get<double>();
    }
    EXPECT_EQ(rows[0]["level"], 255);
    EXPECT_EQ(rows[1]["level"], 0);
    EXPECT_EQ(rows[1]["seconds"].get<double>(), 5.0);
    EXPECT_NEAR(sum, s["energy_full_scan"].get<double>(), 1e-9);
    EXPECT_EQ(t[0]["parameters"]["levels"]["schedule"], nlohmann::json::parse("[[0.0, 255], [5.0, 0]]"));

    // The csv rows add up the same way.
    const Outcome csv = run({"timeline", "--format", "csv", "--levels", dir_.file("levels.csv"), file});
    std::istringstream lines(csv.out);
    std::string line;
    std::getline(lines, line);
    double csvSum = 0;
    int csvRows = 0;
    while (std::getline(lines, line) && !line.empty()) {
        std::vector<std::string> f;
        std::stringstream fields(line);
        for (std::string v; std::getline(fields, v, ',');) f.push_back(v);
        csvSum += std::stod(f[3]) * std::stod(f[5]);
        ++csvRows;
    }
    EXPECT_EQ(csvRows, 2);
    EXPECT_NEAR(csvSum, 2407.5, 1e-9);

    // Levels on a 10-bit scale map to the device's: 1023 is 255, 512 is 128.
    std::ofstream(dir_.file("ten-bit.csv")) << "0,1023\n5,512\n";
    const nlohmann::json tenBit = timelineJson({"--levels", dir_.file("ten-bit.csv"), "--level-scale", "1023", file});
    EXPECT_EQ(tenBit[0]["frames"][1]["level"], 128);
    EXPECT_EQ(tenBit[0]["parameters"]["levels"]["scale"], 1023);
    EXPECT_EQ(run({"timeline", "--levels", dir_.file("ten-bit.csv"), file}).status, 1);

    // A change past the end (milliseconds taken for seconds) is named.
    std::ofstream(dir_.file("ms.csv")) << "0,255\n30000,102\n";
    const Outcome ms = run({"timeline", "--levels", dir_.file("ms.csv"), file});
    EXPECT_EQ(ms.status, 0);
    EXPECT_EQ(ms.err, "pixpower: warning: " + dir_.file("ms.csv") + ": line 2: 30000 s is past the end of " + file +
                          " (10.00 s); are the times in seconds?\n");
    // The table has no zero-length row, and the last second ends at the end.
    EXPECT_EQ(ms.out.find("10.0 - 10.0"), std::string::npos) << ms.out;
    // A change at the very end is not past it.
    std::ofstream(dir_.file("end.csv")) << "0,255\n10,102\n";
    const Outcome atEnd = run({"timeline", "--levels", dir_.file("end.csv"), file});
    EXPECT_EQ(atEnd.status, 0);
    EXPECT_EQ(atEnd.err, "");
}

// Solid and mixed colours, lossless and in 4:2:0 H.264, with each tagging: the timeline
// reads them back within a stated tolerance of the still estimate of the same RGB, says
// what it used, and a deliberately wrong matrix moves it.
TEST_F(PhoneTimeline, ColoursFollowTheStreamsTagsOrTheUsersWord) {
    const RgbaImage mixed = appScreen(96, 64, lightAppTheme(), 10);
    const std::vector<RgbaImage> screens = {uniformScreen(96, 64, {0, 255, 0}), uniformScreen(96, 64, {0, 0, 255}),
                                            uniformScreen(96, 64, {255, 0, 0}), uniformScreen(96, 64, {0, 128, 128}),
                                            uniformScreen(96, 64, {255, 128, 0}),
                                            mixed};
    struct Case {
        const char* name;
        WriterColour colour;
        std::vector<std::string> flags;
        const char* matrix;
        const char* range;
        bool declared;
    };
    const Case cases[] = {
        {"bt601 limited, tagged", {AVCOL_SPC_SMPTE170M, false, true}, {}, "bt601", "limited", true},
        {"bt709 limited, tagged", {AVCOL_SPC_BT709, false, true}, {}, "bt709", "limited", true},
        {"bt601 full, tagged", {AVCOL_SPC_SMPTE170M, true, true}, {}, "bt601", "full", true},
        {"bt709 full, tagged", {AVCOL_SPC_BT709, true, true}, {}, "bt709", "full", true},
        {"untagged, as the recorder writes", {AVCOL_SPC_SMPTE170M, false, false}, {}, "bt601", "limited", false},
        {"untagged full range, said by the user", {AVCOL_SPC_SMPTE170M, true, false}, {"--colour-range", "full"}, "bt601",
         "full", false},
        {"untagged bt709, said by the user", {AVCOL_SPC_BT709, false, false}, {"--colour-matrix", "bt709"}, "bt709",
         "limited", false},
    };
    for (const char* codec : {"ffv1", "libx264"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(codec) + ": " + c.name);
            double largestShift = 0;
            for (size_t i = 0; i < screens.size(); ++i) {
                const std::string file = dir_.file(std::string("colour-") + std::to_string(i) + (codec[0] == 'f' ? ".mkv" : ".mp4"));
                std::vector<std::pair<RgbaImage, int64_t>> frames;
                for (int k = 0; k < 3; ++k) frames.push_back({screens[i], k});
                writeFrames(file, codec, AVRational{1, 10}, frames, 1,
                            codec[0] == 'f' ? AV_PIX_FMT_YUV444P : AV_PIX_FMT_NONE, c.colour);
                std::vector<std::string> args = c.flags;
                args.push_back(file);
                const nlohmann::json t = timelineJson(args);
                EXPECT_EQ(t[0]["colour"]["matrix"], c.matrix);
                EXPECT_EQ(t[0]["colour"]["range"], c.range);
                EXPECT_EQ(t[0]["colour"]["declared"], c.declared);
                const double still = zelolun::evaluatePixPowerModel(averageEveryPixel(screens[i].view()), 255, kDefaults);
                const double timeline = t[0]["frames"][0]["full_scan"].get<double>();
                // Above self, the part the colours make: within 2 % after the 8-bit round
                // trip through YUV, 3 % with H.264's compression on top.
                const double tolerance = codec[0] == 'f' ? 0.02 : 0.03;
                EXPECT_NEAR(timeline - 39, still - 39, (still - 39) * tolerance) << "screen " << i;
                if (c.declared) {
                    // The other matrix, forced on a tagged stream: warned about, and off.
                    std::vector<std::string> all = {"timeline", "--format", "json", "--colour-matrix",
                                                    std::string(c.matrix) == "bt709" ? "bt601" : "bt709", file};
                    const Outcome r = run(all);
                    EXPECT_NE(r.err.find("declares its colours"), std::string::npos) << r.err;
                    const double moved = nlohmann::json::parse(r.out)[0]["frames"][0]["full_scan"].get<double>();
                    largestShift = std::max(largestShift, std::fabs(moved - still) / (still - 39));
                }
            }
            // On some colour the wrong matrix is well outside the tolerance.
            if (c.declared) {
                EXPECT_GT(largestShift, 0.05);
            }
        }
    }
}

// An encoder restarted at a new size part-way (two MPEG-2 transport streams, the second at
// another size and later timestamps, one after the other): each frame is measured at its
// own size.
TEST_F(PhoneTimeline, SizeChangesAreFollowedFrameByFrame) {
    const std::string first = dir_.file("small.ts"), second = dir_.file("large.ts");
    std::vector<std::pair<RgbaImage, int64_t>> a, b;
    for (int k = 0; k < 10; ++k) a.push_back({uniformScreen(64, 48, {255, 255, 255}), k});
    for (int k = 10; k < 20; ++k) b.push_back({uniformScreen(128, 96, {0, 0, 0}), k});
    writeFrames(first, "mpeg2video", AVRational{1, 10}, a, 1);
    writeFrames(second, "mpeg2video", AVRational{1, 10}, b, 1);
    std::ifstream inA(first, std::ios::binary), inB(second, std::ios::binary);
    const std::string joined = dir_.file("joined.ts");
    std::ofstream(joined, std::ios::binary) << inA.rdbuf() << inB.rdbuf();
    const nlohmann::json t = timelineJson({joined});
    ASSERT_EQ(t[0]["size_changes"].size(), 1u) << t[0]["size_changes"];
    EXPECT_EQ(t[0]["size_changes"][0]["width"], 128);
    // The MPEG-2 decoder drops the frame it holds when the new sequence starts: a frame
    // early, not more.
    EXPECT_NEAR(t[0]["size_changes"][0]["seconds"].get<double>(), 1.0, 0.15);
    EXPECT_NEAR(t[0]["frames"][0]["full_scan"].get<double>(), 442.5, 442.5 * 0.01);
    EXPECT_NEAR(t[0]["frames"].back()["full_scan"].get<double>(), 39.0, 0.5);
    // The table says the same, wherever the decoder put the change.
    char line[64];
    snprintf(line, sizeof(line), "size: 128x96 from %.2f s\n", t[0]["size_changes"][0]["seconds"].get<double>());
    const Outcome table = run({"timeline", joined});
    EXPECT_NE(table.out.find(line), std::string::npos) << table.out;
}

// A phone turned while it records keeps its frame size and says so in a display matrix:
// the timeline reports the rotation and measures the frames as stored.
TEST_F(PhoneTimeline, DisplayRotationIsReported) {
    const std::string file = dir_.file("turned.mp4");
    RecordingWriter writer;
    WriterExtras extras;
    extras.rotation = 90;
    writer.open(file, "libx264", 64, 48, AVRational{1, 10}, AV_PIX_FMT_NONE, {}, extras);
    for (int k = 0; k < 3; ++k) writer.write(uniformScreen(64, 48, {255, 255, 255}), k, 1);
    writer.finish();
    const nlohmann::json t = timelineJson({file});
    // MP4 keeps the matrix in its own orientation: a quarter turn either way round.
    EXPECT_EQ(std::fabs(t[0]["rotation_degrees"].get<double>()), 90.0);
    EXPECT_EQ(t[0]["width"], 64);
    const Outcome table = run({"timeline", file});
    EXPECT_NE(table.out.find("rotation: the stream declares "), std::string::npos) << table.out;
    EXPECT_NE(table.out.find("90 degrees; the frames are measured as stored"), std::string::npos) << table.out;
    // A stream that declares none says so with null.
    const std::string plain = dir_.file("plain.mkv");
    writeFrames(plain, "ffv1", AVRational{1, 10}, {{uniformScreen(64, 48, {0, 0, 0}), 0}}, 1);
    EXPECT_TRUE(timelineJson({plain})[0]["rotation_degrees"].is_null());
}

// Two runs side by side, the charge drawn at a battery voltage, and the trace, all worked
// out by hand from exact lossless energies.
TEST_F(PhoneTimeline, ComparisonChargeAndTrace) {
    const std::string light = dir_.file("light.mkv"), dark = dir_.file("dark.mkv");
    writeFrames(light, "ffv1", AVRational{1, 10}, {{uniformScreen(64, 48, {255, 255, 255}), 0}}, 20);
    writeFrames(dark, "ffv1", AVRational{1, 10}, {{uniformScreen(64, 48, {0, 0, 0}), 0}}, 20);
    const std::string trace = dir_.file("trace.json");
    const nlohmann::json t = timelineJson({"--battery-voltage", "3.85", "--trace", trace, "--trace-offset", "10", light, dark});
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0]["summary"]["energy_full_scan"].get<double>(), 885.0);
    EXPECT_EQ(t[1]["summary"]["energy_full_scan"].get<double>(), 78.0);
    EXPECT_EQ(t[0]["summary"]["charge_mah_full_scan"].get<double>(), 885.0 / (3.85 * 3600));
    EXPECT_EQ(t[1]["summary"]["charge_mah_sampled"].get<double>(), 78.0 / (3.85 * 3600));
    EXPECT_EQ(t[0]["summary"]["energy_vs_first_percent"].get<double>(), 0.0);
    EXPECT_EQ(t[1]["summary"]["energy_vs_first_percent"].get<double>(), (78.0 - 885.0) / 885.0 * 100);
    const Outcome table = run({"timeline", "--battery-voltage", "3.85", light, dark});
    EXPECT_NE(table.out.find("comparison against the first (negative: less energy than the first):"), std::string::npos)
        << table.out;
    EXPECT_NE(table.out.find("dark.mkv                           39.00       78.00       -807.0 (-91.19%)       78.00       "
                             "-807.0 (-91.19%)  0.005628 mAh"),
              std::string::npos) << table.out;
    EXPECT_EQ(t[1]["summary"]["energy_sampled_vs_first_percent"].get<double>(), (78.0 - 885.0) / 885.0 * 100);
    EXPECT_NE(table.out.find("charge at 3.85 V    0.06385 mAh  0.06385 mAh"), std::string::npos) << table.out;
    // The csv's summary rows carry the voltage beside the charge it gives.
    const Outcome csv = run({"timeline", "--format", "csv", "--battery-voltage", "3.85", light});
    ASSERT_EQ(csv.status, 0) << csv.err;
    const size_t summary = csv.out.find("\nfile,width,");
    ASSERT_NE(summary, std::string::npos) << csv.out;
    std::istringstream rows(csv.out.substr(summary + 1));
    std::string header, row;
    std::getline(rows, header);
    std::getline(rows, row);
    auto field = [](const std::string& line, size_t i) {
        std::vector<std::string> fields;
        std::stringstream in(line);
        for (std::string f; std::getline(in, f, ',');) fields.push_back(f);
        return i < fields.size() ? fields[i] : std::string("(none)");
    };
    size_t volts = 0;
    while (field(header, volts) != "battery_volts" && field(header, volts) != "(none)") ++volts;
    EXPECT_EQ(field(row, volts), "3.85") << header << "\n" << row;
    EXPECT_EQ(field(header, volts + 1), "charge_mah_sampled");
    EXPECT_EQ(std::stod(field(row, volts + 2)), 885.0 / (3.85 * 3600));

    // The trace: metadata naming each process; a counter track each for the sampled power,
    // the full-image power and the backlight, one value a track (a viewer stacks the values
    // of one counter), the unit in the name; microseconds from the start plus the offset,
    // the last value held to the end.
    std::ifstream in(trace);
    const nlohmann::json doc = nlohmann::json::parse(in);
    ASSERT_TRUE(doc["traceEvents"].is_array());
    int metadata = 0;
    std::map<std::pair<int, std::string>, std::vector<std::pair<double, double>>> tracks;
    for (const nlohmann::json& e : doc["traceEvents"]) {
        ASSERT_TRUE(e.contains("ph") && e.contains("pid") && e.contains("name"));
        if (e["ph"] == "M") {
            ++metadata;
            EXPECT_TRUE(e["name"] == "process_name" || e["name"] == "thread_name");
            EXPECT_TRUE(e["args"]["name"].is_string());
        } else {
            ASSERT_EQ(e["ph"], "C");
            ASSERT_EQ(e["args"].size(), 1u) << e;
            tracks[{e["pid"].get<int>(), e["name"].get<std::string>()}].push_back(
                {e["ts"].get<double>(), e["args"]["value"].get<double>()});
        }
    }
    EXPECT_EQ(metadata, 4);
    auto held = [](double value) { return std::vector<std::pair<double, double>>{{10e6, value}, {12e6, value}}; };
    const std::map<std::pair<int, std::string>, std::vector<std::pair<double, double>>> expected = {
        {{1, "display power, sampled (calibration unit)"}, held(442.5)},
        {{1, "display power, full image (calibration unit)"}, held(442.5)},
        {{1, "backlight level (0 to 255)"}, held(255)},
        {{2, "display power, sampled (calibration unit)"}, held(39)},
        {{2, "display power, full image (calibration unit)"}, held(39)},
        {{2, "backlight level (0 to 255)"}, held(255)},
    };
    EXPECT_EQ(tracks, expected);
}

}  // namespace
}  // namespace pixpower

namespace pixpower {
namespace {

// What screenrecord --output-format=h264 writes: a raw elementary stream, whose frames
// carry no timestamps. They are timed by their durations or the stream's frame rate, and
// match the same recording in MP4.
void expectRawTimedLikeMp4(const TempDir& dir, const std::string& codec, const std::string& extension) {
    const std::string raw = dir.file("flow" + extension), mp4 = dir.file("flow.mp4");
    std::vector<std::pair<RgbaImage, int64_t>> frames;
    for (int i = 0; i < 90; ++i) frames.emplace_back(appScreen(128, 256, i < 45 ? lightAppTheme() : darkAppTheme(), 4u * i), i);
    WriterExtras quiet;
    // x265 shares its work among a pool of threads as they come free, which makes the two
    // encodes differ under load: one thread each, so that raw and MP4 hold the same frames.
    if (codec == "libx265") quiet.encoderOptions["x265-params"] = "log-level=none:pools=none:frame-threads=1";
    for (const std::string& file : {raw, mp4}) {
        RecordingWriter writer;
        writer.open(file, codec, 128, 256, AVRational{1, 30}, AV_PIX_FMT_NONE, {}, quiet);
        for (const auto& frame : frames) writer.write(frame.first, frame.second, 1);
        writer.finish();
    }
    const nlohmann::json r = timelineJson({raw}), m = timelineJson({mp4});
    const nlohmann::json &rs = r[0]["summary"], &ms = m[0]["summary"];
    EXPECT_TRUE(rs["complete"].get<bool>());
    EXPECT_NEAR(rs["duration_seconds"].get<double>(), 3.0, 1e-6);
    EXPECT_NEAR(rs["duration_seconds"].get<double>(), ms["duration_seconds"].get<double>(), 1e-6);
    EXPECT_NEAR(rs["energy_full_scan"].get<double>(), ms["energy_full_scan"].get<double>(),
                1e-6 * ms["energy_full_scan"].get<double>());
    EXPECT_EQ(rs["frames_decoded"], ms["frames_decoded"]);
    const Outcome at = run({"--format", "json", "--at", "2.9", raw});
    EXPECT_EQ(at.status, 0) << at.err;
}

TEST_F(PhoneTimeline, RawH264IsTimedLikeItsMp4) { expectRawTimedLikeMp4(dir_, "libx264", ".h264"); }

// x265's hand-written assembly reads what valgrind cannot follow: scripts/memcheck leaves
// this one to the other suites.
TEST_F(PhoneTimeline, RawHevcIsTimedLikeItsMp4) {
    if (avcodec_find_encoder_by_name("libx265") == nullptr) GTEST_SKIP() << "no HEVC encoder here";
    expectRawTimedLikeMp4(dir_, "libx265", ".hevc");
}

}  // namespace
}  // namespace pixpower

namespace pixpower {
namespace {

// A levels file of a row a millisecond that mostly repeats its level (what a logger
// writes) gives the figures of the schedule with only its changes; two rows at one time
// leave the later in force.
TEST_F(PhoneTimeline, RepeatedLevelsAreOneStep) {
    const std::string file = dir_.file("still.mkv");
    writeFrames(file, "ffv1", AVRational{1, 10}, {{uniformScreen(64, 48, {255, 255, 255}), 0}, {uniformScreen(64, 48, {90, 30, 200}), 25}}, 25);
    std::string dense = "seconds,level\n";
    for (int ms = 0; ms < 5000; ++ms) {
        dense += std::to_string(ms / 1000.0) + "," + (ms < 2000 ? "255" : ms < 3500 ? "128" : "40") + "\n";
        if (ms == 3500) dense += "3.5,77\n";  // a second row at 3.5 s: this one holds
    }
    std::ofstream(dir_.file("dense.csv")) << dense;
    std::ofstream(dir_.file("changes.csv")) << "seconds,level\n0,255\n2,128\n3.5,77\n3.501,40\n";
    const nlohmann::json d = timelineJson({"--levels", dir_.file("dense.csv"), file});
    const nlohmann::json c = timelineJson({"--levels", dir_.file("changes.csv"), file});
    EXPECT_EQ(d[0]["summary"]["energy_full_scan"], c[0]["summary"]["energy_full_scan"]);
    EXPECT_EQ(d[0]["frames"], c[0]["frames"]);
}

}  // namespace
}  // namespace pixpower
