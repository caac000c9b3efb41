#include <gtest/gtest.h>
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/pixdesc.h>
}

#include "model/pix_power_params.h"
#include "tests/support/first_cpus.h"
#include "model/power_estimator.h"
#include "tests/tools/pixpower_run.h"
#include "tools/pixpower/estimate/banded_estimate.h"
#include "tools/pixpower/estimate/frame_estimate.h"
#include "tools/pixpower/estimate/full_scan.h"
#include "tools/pixpower/input/load_image.h"
#include "tools/pixpower/input/ffmpeg_errors.h"
#include "tools/pixpower/input/recording_reader.h"
#include "tools/samples/recording_writer.h"
#include "tools/pixpower/output/png_writer.h"
#include "tools/pixpower/output/screens.h"

namespace pixpower {
namespace {

const Colour kWhite{255, 255, 255};
const Colour kBlack{0, 0, 0};

// One scene of a recording: a uniform colour shown from `pts` for `duration` ticks.
struct Scene {
    Colour colour;
    int64_t pts;
    int64_t duration;
};

void writeRecording(const std::string& path, const std::string& codec, AVRational timeBase,
                    const std::vector<Scene>& scenes, uint32_t width = 64, uint32_t height = 48) {
    RecordingWriter writer;
    ASSERT_NO_THROW(writer.open(path, codec, static_cast<int>(width), static_cast<int>(height), timeBase));
    for (const Scene& s : scenes) {
        ASSERT_NO_THROW(writer.write(uniformScreen(width, height, s.colour), s.pts, s.duration));
    }
    ASSERT_NO_THROW(writer.finish());
}

// `count` frames of one colour at one tick each, from `first`.
std::vector<Scene> frames(Colour colour, int64_t first, int count) {
    std::vector<Scene> scenes;
    for (int i = 0; i < count; ++i) scenes.push_back(Scene{colour, first + i, 1});
    return scenes;
}

std::vector<Scene> whiteThenBlack() {
    std::vector<Scene> scenes = frames(kWhite, 0, 10);
    for (const Scene& s : frames(kBlack, 10, 20)) scenes.push_back(s);
    return scenes;
}

class Timeline : public ::testing::Test {
protected:
    TempDir dir_;
};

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
    EXPECT_NE(csv.out.find(file + ",64,48,ffv1,0,3,true,30,30,28,1,173.5,173.5,520.5,520.5,0,,,,,,3,none,full,true,,,800"),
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

TEST_F(Timeline, BadInputsAreNamedAndTheRestStillDone) {
    const std::string good = dir_.file("good.mkv");
    writeRecording(good, "ffv1", AVRational{1, 10}, whiteThenBlack());
    std::ofstream(dir_.file("notes.txt")) << "no video here, only words\n";
    const std::string empty = dir_.file("empty.mkv");
    writeRecording(empty, "ffv1", AVRational{1, 10}, {});
    // Audio only: a WAV of silence.
    {
        std::ofstream wav(dir_.file("sound.wav"), std::ios::binary);
        const uint32_t rate = 8000, bytes = rate * 2;
        auto le = [&](uint32_t v, int n) { for (int i = 0; i < n; ++i) wav.put(static_cast<char>(v >> (8 * i))); };
        wav << "RIFF"; le(36 + bytes, 4); wav << "WAVEfmt "; le(16, 4); le(1, 2); le(1, 2);
        le(rate, 4); le(rate * 2, 4); le(2, 2); le(16, 2); wav << "data"; le(bytes, 4);
        wav << std::string(bytes, '\0');
    }
    RgbaImage still = uniformScreen(8, 8, kWhite);
    struct Case {
        std::string file;
        std::string error;
    };
    const Case cases[] = {
        {dir_.file("notes.txt"), "not a recording FFmpeg can read"},
        {dir_.file("absent.mkv"), "not a recording FFmpeg can read (No such file or directory)"},
        {dir_.file("sound.wav"), "has no video stream"},
        {empty, "holds no video frames"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const Outcome r = run({"timeline", "--format", "json", c.file, good});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err.rfind("pixpower: " + c.file + ": " + c.error, 0), 0u) << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
        const nlohmann::json t = nlohmann::json::parse(r.out);
        ASSERT_EQ(t.size(), 1u);
        EXPECT_EQ(t[0]["summary"]["energy_sampled"].get<double>(), 520.5);
    }
    // Every recording failed: the table prints nothing.
    EXPECT_EQ(run({"timeline", dir_.file("notes.txt")}).out, "");

    std::ofstream(dir_.file("bad-levels.csv")) << "0,255\n1,300\n";
    for (const auto& levels : {std::make_pair(dir_.file("bad-levels.csv"), std::string("line 2: level 300 is not 0 to 255 (--level-scale gives another scale)")),
                               std::make_pair(dir_.file("no-levels.csv"), std::string("No such file or directory")),
                               std::make_pair(dir_.path(), std::string("is a directory, not a csv of seconds,level rows"))}) {
        const Outcome r = run({"timeline", "--levels", levels.first, good});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "pixpower: " + levels.first + ": " + levels.second + "\n");
        EXPECT_EQ(r.out, "");
    }
}

// Cut or damaged part-way: the frames before the damage are kept and reported, with
// where it stopped, and never as a whole recording's energy.
TEST_F(Timeline, DamagedStreamsReportWhatCameBeforeTheDamage) {
    const std::string whole = dir_.file("whole.mkv");
    writeRecording(whole, "ffv1", AVRational{1, 10}, whiteThenBlack());
    std::ifstream in(whole, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string cut = dir_.file("cut.mkv");
    std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    std::string scrambled = bytes;
    for (size_t i = bytes.size() / 2; i < bytes.size() / 2 + 64; ++i) scrambled[i] = static_cast<char>(scrambled[i] ^ 0x5a);
    const std::string corrupt = dir_.file("corrupt.mkv");
    std::ofstream(corrupt, std::ios::binary) << scrambled;

    for (const std::string& file : {cut, corrupt}) {
        SCOPED_TRACE(file);
        const Outcome r = run({"timeline", "--format", "json", file});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("pixpower: " + file + ": stopped at "), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
        const nlohmann::json t = nlohmann::json::parse(r.out);
        ASSERT_EQ(t.size(), 1u);
        const nlohmann::json& s = t[0]["summary"];
        EXPECT_FALSE(s["complete"].get<bool>());
        EXPECT_TRUE(s.contains("stopped_because"));
        const int decoded = s["frames_decoded"];
        EXPECT_GT(decoded, 0);
        EXPECT_LT(decoded, 30);
        EXPECT_LT(s["duration_seconds"].get<double>(), 3.0);
        EXPECT_EQ(s["declared_duration_seconds"].get<double>(), 3.0);
        // Only the decoded frames' time, never the whole recording's.
        EXPECT_LT(s["energy_sampled"].get<double>(), 520.5);
        const Outcome table = run({"timeline", file});
        EXPECT_NE(table.out.find("incomplete: stopped at "), std::string::npos) << table.out;
        EXPECT_NE(table.out.find("energy (partial)"), std::string::npos);
    }
}

// Two transport streams joined end to end: time starts again at zero half-way. That cannot
// be laid on one time line, so the first recording's time is reported, marked incomplete,
// and never a complete energy with the second part squeezed into ticks.
TEST_F(Timeline, TimeThatRunsBackStopsTheTimeline) {
    const std::string first = dir_.file("first.ts"), second = dir_.file("second.ts");
    writeRecording(first, "libx264", AVRational{1, 10}, frames(kBlack, 0, 20));
    writeRecording(second, "libx264", AVRational{1, 10}, frames(kWhite, 0, 20));
    std::ifstream a(first, std::ios::binary), b(second, std::ios::binary);
    const std::string joined = dir_.file("joined.ts");
    std::ofstream(joined, std::ios::binary) << a.rdbuf() << b.rdbuf();
    const Outcome r = run({"timeline", "--format", "json", joined});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("timestamps go back, from "), std::string::npos) << r.err;
    const nlohmann::json t = nlohmann::json::parse(r.out);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_FALSE(t[0]["summary"]["complete"].get<bool>());
    EXPECT_LE(t[0]["summary"]["frames_decoded"].get<int>(), 20);
    EXPECT_NEAR(t[0]["summary"]["mean_full_scan"].get<double>(), 39.0, 0.5);
}

// The sample writer takes frames of its own size only: a smaller image would be read past
// its end by the scaler.
TEST_F(Timeline, WriterRefusesFramesOfAnotherSize) {
    RecordingWriter writer;
    writer.open(dir_.file("sized.mkv"), "ffv1", 64, 48, AVRational{1, 10});
    try {
        writer.write(uniformScreen(32, 48, kWhite), 0, 1);
        ADD_FAILURE() << "a 32x48 frame went into a 64x48 recording";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.reason(), "a frame of 32x48 in a recording of 64x48");
    }
    RgbaImage lying = uniformScreen(64, 48, kWhite);
    lying.rgba.resize(100);
    EXPECT_THROW(writer.write(lying, 0, 1), Failure);
    writer.write(uniformScreen(64, 48, kWhite), 0, 1);
    writer.finish();
}

// Progress goes to stderr only when it is a terminal, and is wiped before the report.
TEST_F(Timeline, ProgressOnlyOnATerminal) {
    const std::string file = dir_.file("white-black.mkv");
    writeRecording(file, "ffv1", AVRational{1, 10}, whiteThenBlack());
    std::ostringstream out, err;
    ASSERT_EQ(runPixpower({"timeline", file}, Console{out, err, true}), 0);
    EXPECT_EQ(err.str().rfind("\r" + file + ": 0.0 s of 3.0 s", 0), 0u) << err.str();
    EXPECT_EQ(err.str().substr(err.str().size() - 4), "\r\033[K");
    EXPECT_EQ(run({"timeline", file}).err, "");
}

// The whole frame converted in one go, for comparing with the band-by-band route: the
// same conversion (its colour rules are checked on known colours elsewhere), only not in
// bands.
std::vector<uint8_t> wholeFrameRgba(const AVFrame* frame) { return rgbaOf(*frame).rgba; }

// The band-by-band averages are those of the whole converted frame: the sampled ones give
// exactly the library's estimate, the full ones the averages over every pixel.
void expectBandsGiveTheWholeFrame(BandedEstimator& banded, const AVFrame* frame, const zelolun::PixelImage& whole,
                                  int32_t samples) {
    BandedEstimator::Averages averages;
    ASSERT_NO_THROW(averages = banded.channelAverages(frame, samples));
    const zelolun::PixPowerParams params = {samples, 39, 845, 905, 1715, 116};
    EXPECT_EQ(zelolun::evaluatePixPowerModel(averages.sampled, 255, params), zelolun::estimatePixPower(whole, 255, params));
    const zelolun::ChannelAverages full = averageEveryPixel(whole);
    EXPECT_EQ(averages.full.red, full.red);
    EXPECT_EQ(averages.full.green, full.green);
    EXPECT_EQ(averages.full.blue, full.blue);
}

// Band by band, the timeline's averages are those of the whole converted frame: the
// sampled ones give exactly the library's estimate, at every count and where the
// in-bounds pattern applies, on 4:2:0 H.264 and on RGB FFV1: a short last band, a frame
// shorter than one band, whole bands only.
TEST_F(Timeline, BandsGiveTheWholeFramesEstimates) {
    struct Case {
        std::string file, codec;
        uint32_t width, height;
    };
    const Case cases[] = {{dir_.file("app.mp4"), "libx264", 1080, 2340},
                          {dir_.file("app.mkv"), "ffv1", 100, 37},
                          {dir_.file("short.mkv"), "ffv1", 100, 20},
                          {dir_.file("bands.mkv"), "ffv1", 100, 64}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codec);
        {
            RecordingWriter writer;
            ASSERT_NO_THROW(writer.open(c.file, c.codec, c.width, c.height, AVRational{1, 10}));
            for (int i = 0; i < 3; ++i) {
                ASSERT_NO_THROW(writer.write(appScreen(c.width, c.height, lightAppTheme(), 40 * i), i, 1));
            }
            ASSERT_NO_THROW(writer.finish());
        }
        RecordingReader reader;
        std::string error;
        ASSERT_NO_THROW(reader.open(c.file));
        FramePtr frame(av_frame_alloc());
        int64_t ticks, duration;
        BandedEstimator banded;
        int frames = 0;
        while (reader.next(frame.get(), &ticks, &duration, &error) == RecordingReader::Next::Frame) {
            ++frames;
            const std::vector<uint8_t> rgba = wholeFrameRgba(frame.get());
            const zelolun::PixelImage whole = {rgba.data(), c.width, c.height, 4};
            for (int32_t samples : {800, 1, 777, 5000, 0}) {
                SCOPED_TRACE(samples);
                expectBandsGiveTheWholeFrame(banded, frame.get(), whole, samples);
            }
            av_frame_unref(frame.get());
        }
        EXPECT_EQ(frames, 3);
    }
}

// The plot is a picture of the size PLplot was asked for.
// Every width and every pixel layout converts whole: the right-most pixels of a row count
// too (4:2:0 widths with width mod 16 from 1 to 7 once lost them), grey is read as stored,
// and layouts that interpolate chroma across rows match the whole frame's conversion.
TEST_F(Timeline, EveryWidthAndLayoutConvertsExactly) {
    struct Case {
        int width;
        AVPixelFormat format;
    };
    const Case cases[] = {
        {1076, AV_PIX_FMT_YUV420P}, {1079, AV_PIX_FMT_YUV420P},     {1170, AV_PIX_FMT_YUV420P},
        {1220, AV_PIX_FMT_YUV420P}, {1812, AV_PIX_FMT_YUV420P},     {1220, AV_PIX_FMT_YUV422P},
        {1079, AV_PIX_FMT_YUV444P}, {1220, AV_PIX_FMT_YUV420P10LE}, {1079, AV_PIX_FMT_YUV420P10LE},
        {1220, AV_PIX_FMT_GRAY16LE}, {1079, AV_PIX_FMT_YA8},        {1220, AV_PIX_FMT_GRAY8},
        {1079, AV_PIX_FMT_BGR0},
    };
    const int height = 70;  // two whole bands and a short one
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << " " << av_get_pix_fmt_name(c.format));
        const bool grey = c.format == AV_PIX_FMT_GRAY16LE || c.format == AV_PIX_FMT_YA8 ||
                          c.format == AV_PIX_FMT_GRAY8;
        // Uniform screens give known averages: white is 255, and grey 128 stays 128.
        for (const Colour colour : {kWhite, Colour{128, 128, 128}}) {
            const std::string file = dir_.file("uniform.mkv");
            {
                RecordingWriter writer;
                writer.open(file, "ffv1", c.width, height, AVRational{1, 10}, c.format);
                writer.write(uniformScreen(c.width, height, colour), 0, 1);
                writer.finish();
            }
            const nlohmann::json t = timelineJson({file});
            ASSERT_EQ(t.size(), 1u);
            const zelolun::PixPowerParams defaults = {800, 39, 845, 905, 1715, 116};
            const uint32_t expected = colour.r;
            const double power = zelolun::evaluatePixPowerModel({expected, expected, expected}, 255, defaults);
            const double full = t[0]["frames"][0]["full_scan"].get<double>();
            // A uniform screen samples as it scans.
            EXPECT_EQ(t[0]["frames"][0]["sampled"].get<double>(), full);
            if (colour.r == 255 || grey) {
                EXPECT_EQ(full, power);
            } else {
                // Through YUV grey 128 may come back a step off, never more.
                std::vector<double> near;
                for (uint32_t v : {127u, 128u, 129u}) near.push_back(zelolun::evaluatePixPowerModel({v, v, v}, 255, defaults));
                EXPECT_NE(std::find(near.begin(), near.end(), full), near.end()) << full;
            }
        }
        // A textured screen gives the whole frame's conversion, sampled and in full.
        const std::string file = dir_.file("app.mkv");
        {
            RecordingWriter writer;
            writer.open(file, "ffv1", c.width, height, AVRational{1, 10}, c.format);
            writer.write(appScreen(c.width, height, lightAppTheme(), 30), 0, 1);
            writer.finish();
        }
        RecordingReader reader;
        reader.open(file);
        FramePtr frame(av_frame_alloc());
        int64_t ticks, duration;
        std::string why;
        ASSERT_EQ(reader.next(frame.get(), &ticks, &duration, &why), RecordingReader::Next::Frame) << why;
        std::vector<uint8_t> rgba = wholeFrameRgba(frame.get());
        const zelolun::PixelImage whole = {rgba.data(), static_cast<uint32_t>(c.width), height, 4};
        BandedEstimator banded;
        expectBandsGiveTheWholeFrame(banded, frame.get(), whole, 800);
    }
}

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


// The summary of a timeline that must have stopped: exit 1, one line naming the file, and
// incomplete in the json.
nlohmann::json stoppedSummary(const std::string& file, const std::string& reason) {
    const Outcome r = run({"timeline", "--format", "json", file});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.err.rfind("pixpower: " + file + ": stopped at ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(reason), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    const nlohmann::json t = nlohmann::json::parse(r.out);
    EXPECT_EQ(t.size(), 1u);
    if (t.size() != 1) return nlohmann::json::object();
    EXPECT_FALSE(t[0]["summary"]["complete"].get<bool>());
    return t[0]["summary"];
}

// Damage that FFmpeg gets past on its own (a demuxer that resynchronises after a wiped
// cluster, a decoder that conceals a slice whose checksum fails) still yields frames: only
// what it says in its log shows the damage, and the timeline must not be called complete.
TEST_F(Timeline, DamageFfmpegGetsPastIsNeverComplete) {
    // 30 s at 10 fps in Matroska: a cluster every 5 s or so. The second cluster's body wiped.
    const std::string whole = dir_.file("whole.mkv");
    std::vector<Scene> scenes;
    for (int i = 0; i < 300; ++i) scenes.push_back(Scene{i % 20 < 10 ? kWhite : kBlack, i, 1});
    writeRecording(whole, "ffv1", AVRational{1, 10}, scenes);
    const std::string bytes = fileContents(whole);
    const std::string clusterId("\x1F\x43\xB6\x75", 4);
    const size_t first = bytes.find(clusterId);
    ASSERT_NE(first, std::string::npos);
    const size_t second = bytes.find(clusterId, first + 4);
    ASSERT_NE(second, std::string::npos);
    const size_t third = bytes.find(clusterId, second + 4);
    ASSERT_NE(third, std::string::npos);
    std::string wiped = bytes;
    for (size_t i = second + 16; i < third; ++i) wiped[i] = 0;
    const std::string cluster = dir_.file("wiped-cluster.mkv");
    std::ofstream(cluster, std::ios::binary) << wiped;
    const nlohmann::json s = stoppedSummary(cluster, "FFmpeg reports damage after ");
    EXPECT_LT(s["duration_seconds"].get<double>(), 30.0);

    // FFV1 with slice checksums, 200 bytes of one frame changed.
    const std::string checked = dir_.file("checked.mkv");
    {
        RecordingWriter writer;
        WriterExtras extras;
        extras.encoderOptions = {{"level", "3"}, {"slicecrc", "1"}};
        ASSERT_NO_THROW(writer.open(checked, "ffv1", 64, 48, AVRational{1, 10}, AV_PIX_FMT_NONE, {}, extras));
        RgbaImage noise = uniformScreen(64, 48, kBlack);
        uint32_t state = 7;
        for (uint8_t& byte : noise.rgba) byte = static_cast<uint8_t>((state = state * 1103515245u + 12345u) >> 24);
        for (int i = 0; i < 120; ++i) ASSERT_NO_THROW(writer.write(noise, i, 1));
        ASSERT_NO_THROW(writer.finish());
    }
    // Late in the file, so that the frames before the damage come out even from a decoder
    // that works many frames ahead on threads of its own.
    std::string flipped = fileContents(checked);
    ASSERT_GT(flipped.size(), 4000u);
    const size_t at = flipped.size() * 7 / 8;
    for (size_t i = at; i < at + 200; ++i) flipped[i] = static_cast<char>(flipped[i] ^ 0x55);
    const std::string crc = dir_.file("crc.mkv");
    std::ofstream(crc, std::ios::binary) << flipped;
    const nlohmann::json c = stoppedSummary(crc, "FFmpeg reports damage after ");
    EXPECT_LT(c["frames_decoded"].get<int>(), 120);

    // What FFmpeg logs is the damaged reader's own: a whole recording read at the same time
    // (as a comparison's or a plan's readers may be) comes out whole.
    installFfmpegLog();
    for (const std::string& damaged : {cluster, crc}) {
        SCOPED_TRACE(damaged);
        RecordingReader healthy, broken;
        ASSERT_NO_THROW(healthy.open(whole));
        ASSERT_NO_THROW(broken.open(damaged));
        FramePtr frame(av_frame_alloc());
        int64_t ticks = 0, duration = 0;
        std::string why;
        RecordingReader::Next got;
        while ((got = broken.next(frame.get(), &ticks, &duration, &why)) == RecordingReader::Next::Frame) av_frame_unref(frame.get());
        EXPECT_EQ(got, RecordingReader::Next::Damaged);
        EXPECT_NE(why.find("FFmpeg reports damage"), std::string::npos) << why;
        int frames = 0;
        why.clear();
        while ((got = healthy.next(frame.get(), &ticks, &duration, &why)) == RecordingReader::Next::Frame) {
            ++frames;
            av_frame_unref(frame.get());
        }
        EXPECT_EQ(got, RecordingReader::Next::End) << why;
        EXPECT_EQ(frames, 300);
    }
}

// A timestamp written far beyond the others would hold one frame for all of that time:
// the timeline stops before it, in time and memory that follow the frames.
TEST_F(Timeline, TimestampThatLeapsForwardIsDamage) {
    const std::string leap = dir_.file("leap.mkv");
    writeRecording(leap, "ffv1", AVRational{1, 1000}, {{kWhite, 0, 100}, {kWhite, 100, 100}, {kBlack, 10000000000, 100}});
    const nlohmann::json s = stoppedSummary(leap, "timestamps jump from 0.10 s to 10000000.00 s");
    EXPECT_EQ(s["frames_decoded"].get<int>(), 2);
    EXPECT_EQ(s["duration_seconds"].get<double>(), 0.2);
    EXPECT_EQ(s["energy_sampled"].get<double>(), 442.5 * 0.2);

    // A still screen records no frames: a pause of minutes is a recording's own.
    const std::string pause = dir_.file("pause.mkv");
    writeRecording(pause, "ffv1", AVRational{1, 10}, {{kWhite, 0, 1}, {kWhite, 1, 1}, {kBlack, 1200, 1}, {kBlack, 1201, 1}});
    const nlohmann::json p = timelineJson({pause});
    ASSERT_EQ(p.size(), 1u);
    EXPECT_TRUE(p[0]["summary"]["complete"].get<bool>());
    // The per-second table keeps the 119 s of white as one row, not as 119.
    const Outcome table = run({"timeline", pause});
    EXPECT_EQ(table.status, 0) << table.err;
    EXPECT_NE(table.out.find("  1.0 - 120.0             442.5        442.5\n"), std::string::npos) << table.out;
    EXPECT_LT(std::count(table.out.begin(), table.out.end(), '\n'), 20) << table.out;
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

// An audio file's cover picture is a video stream of one still, flagged as such: no
// recording to follow over time. Made here as Matroska with PCM audio and the picture
// attached.
TEST_F(Timeline, CoverPictureIsNoRecording) {
    const std::string cover = dir_.file("cover.png");
    ASSERT_NO_THROW(writePng(cover, uniformScreen(16, 16, kWhite)));
    const std::string picture = fileContents(cover);
    const std::string song = dir_.file("song.mka");
    AVFormatContext* raw = nullptr;
    ASSERT_GE(avformat_alloc_output_context2(&raw, nullptr, "matroska", song.c_str()), 0);
    OutputPtr output(raw);
    AVStream* audio = avformat_new_stream(output.get(), nullptr);
    AVStream* attached = avformat_new_stream(output.get(), nullptr);
    ASSERT_TRUE(audio != nullptr && attached != nullptr);
    audio->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
    audio->codecpar->codec_id = AV_CODEC_ID_PCM_S16LE;
    audio->codecpar->sample_rate = 8000;
#if LIBAVUTIL_VERSION_INT >= AV_VERSION_INT(57, 24, 100)
    av_channel_layout_default(&audio->codecpar->ch_layout, 1);
#else
    audio->codecpar->channels = 1;
#endif
    audio->time_base = AVRational{1, 8000};
    attached->codecpar->codec_type = AVMEDIA_TYPE_ATTACHMENT;
    attached->codecpar->codec_id = AV_CODEC_ID_PNG;
    attached->codecpar->extradata = static_cast<uint8_t*>(av_mallocz(picture.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    ASSERT_NE(attached->codecpar->extradata, nullptr);
    memcpy(attached->codecpar->extradata, picture.data(), picture.size());
    attached->codecpar->extradata_size = static_cast<int>(picture.size());
    av_dict_set(&attached->metadata, "filename", "cover.png", 0);
    av_dict_set(&attached->metadata, "mimetype", "image/png", 0);
    ASSERT_GE(avio_open(&output->pb, song.c_str(), AVIO_FLAG_WRITE), 0);
    ASSERT_GE(avformat_write_header(output.get(), nullptr), 0);
    PacketPtr packet(av_packet_alloc());
    for (int i = 0; i < 20; ++i) {
        ASSERT_GE(av_new_packet(packet.get(), 1600), 0);
        memset(packet->data, 0, 1600);
        packet->stream_index = audio->index;
        packet->pts = packet->dts = i * 800;
        packet->duration = 800;
        av_packet_rescale_ts(packet.get(), AVRational{1, 8000}, audio->time_base);
        ASSERT_GE(av_interleaved_write_frame(output.get(), packet.get()), 0);
    }
    ASSERT_GE(av_write_trailer(output.get()), 0);
    avio_closep(&output->pb);
    output.reset();

    const Outcome r = run({"timeline", "--format", "json", song});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "pixpower: " + song + ": has only a cover picture (an attached picture), no video to follow over time\n");
    EXPECT_EQ(r.out, "[]\n");
}

}  // namespace
}  // namespace pixpower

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
    EXPECT_NE(both.out.find("comparison (full image, against the first):"), std::string::npos) << both.out;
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
    // The same columns as a screenshot's.
    const Outcome csv = run({"--format", "csv", "--at", "0.5", recording});
    EXPECT_EQ(csv.out.substr(0, csv.out.find('\n')), still.out.substr(0, still.out.find('\n')));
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

namespace pixpower {
namespace {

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
