#pragma once

// What the timeline tests share: recordings of uniform scenes, the fixture, and the
// summary of a timeline that must have stopped.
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
#include "tests/tools/support/pixpower_run.h"
#include "tools/pixpower/estimate/banded_estimate.h"
#include "tools/pixpower/estimate/frame_estimate.h"
#include "tools/pixpower/estimate/full_scan.h"
#include "tools/pixpower/input/load_image.h"
#include "tools/pixpower/input/ffmpeg_errors.h"
#include "tools/pixpower/input/recording_reader.h"
#include "tools/samples/recording_writer.h"
#include "tools/pixpower/plot/png_writer.h"
#include "tools/pixpower/calibration/app_screen.h"

namespace pixpower {
// Each test file is one program of its own: the fixture is kept out of pixpower's own
// names (pixpower::Timeline is the timeline itself).
namespace {

const Colour kWhite{255, 255, 255};
const Colour kBlack{0, 0, 0};

// One scene of a recording: a uniform colour shown from `pts` for `duration` ticks.
struct Scene {
    Colour colour;
    int64_t pts;
    int64_t duration;
};

inline void writeRecording(const std::string& path, const std::string& codec, AVRational timeBase,
                    const std::vector<Scene>& scenes, uint32_t width = 64, uint32_t height = 48) {
    RecordingWriter writer;
    ASSERT_NO_THROW(writer.open(path, codec, static_cast<int>(width), static_cast<int>(height), timeBase));
    for (const Scene& s : scenes) {
        ASSERT_NO_THROW(writer.write(uniformScreen(width, height, s.colour), s.pts, s.duration));
    }
    ASSERT_NO_THROW(writer.finish());
}

// `count` frames of one colour at one tick each, from `first`.
inline std::vector<Scene> frames(Colour colour, int64_t first, int count) {
    std::vector<Scene> scenes;
    for (int i = 0; i < count; ++i) scenes.push_back(Scene{colour, first + i, 1});
    return scenes;
}

inline std::vector<Scene> whiteThenBlack() {
    std::vector<Scene> scenes = frames(kWhite, 0, 10);
    for (const Scene& s : frames(kBlack, 10, 20)) scenes.push_back(s);
    return scenes;
}

class Timeline : public ::testing::Test {
protected:
    TempDir dir_;
};

// The summary of a timeline that must have stopped: exit 1, one line naming the file, and
// incomplete in the json.
inline nlohmann::json stoppedSummary(const std::string& file, const std::string& reason) {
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

}  // namespace
}  // namespace pixpower
