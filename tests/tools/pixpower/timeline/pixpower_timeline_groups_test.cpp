#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/tools/support/temp_dir.h"
#include "tests/tools/support/test_panel.h"
#include "tools/pixpower/calibration/app_screen.h"
#include "tools/pixpower/input/ffmpeg_errors.h"
#include "tools/pixpower/timeline/timeline.h"
#include "tools/samples/feed_screen.h"
#include "tools/samples/recording_writer.h"

namespace pixpower {
namespace {

// 150 frames at 30 fps, an IDR picture every 60 (every 2 s): a feed and the list app
// scrolling, with stretches of one still screen, and a uniform grey across the second
// group's start, which decodes to the same pixels on both sides of it.
void writeApp(const std::string& path, const WriterExtras& extras = {}) {
    const FeedPictures pictures = feedPictures(288, 3);
    RecordingWriter writer;
    ASSERT_NO_THROW(writer.open(path, "libx264", 288, 640, AVRational{1, 30}, AV_PIX_FMT_NONE, {}, extras));
    for (int i = 0; i < 150; ++i) {
        const uint32_t scroll = static_cast<uint32_t>(i) * 7;
        const RgbaImage screen = i >= 50 && i < 70 ? uniformScreen(288, 640, Colour{128, 128, 128})
                                 : i % 40 < 10     ? appScreen(288, 640, lightAppTheme(), 0)
                                 : i < 100         ? feedScreen(pictures, 288, 640, scroll)
                                                   : appScreen(288, 640, darkAppTheme(), scroll);
        ASSERT_NO_THROW(writer.write(screen, i, 1));
    }
    ASSERT_NO_THROW(writer.finish());
}

Timeline timelineOf(const std::string& path, TimelineSettings::Groups groups, bool panel) {
    TimelineSettings settings;
    // A level change part-way, so that frames are held at two levels, one between the
    // panel's measured ones.
    settings.levels.steps = {LevelStep{0, 200}, LevelStep{2.5, 120}};
    settings.groups = groups;
    if (panel) settings.panel = std::make_shared<const PanelModel>(testPanel());
    return computeTimeline(path, settings);
}

// Every figure and every count of the two, to the last bit.
void expectSame(const Timeline& a, const Timeline& b) {
    EXPECT_EQ(a.framesDecoded, b.framesDecoded);
    EXPECT_EQ(a.framesEstimated, b.framesEstimated);
    EXPECT_EQ(a.framesRepeated, b.framesRepeated);
    EXPECT_EQ(a.complete, b.complete);
    EXPECT_EQ(a.stopReason, b.stopReason);
    EXPECT_EQ(a.duration, b.duration);
    EXPECT_EQ(a.energySampled, b.energySampled);
    EXPECT_EQ(a.energyFullScan, b.energyFullScan);
    EXPECT_EQ(a.energyPanel, b.energyPanel);
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.colour.matrix, b.colour.matrix);
    EXPECT_EQ(a.sizeChanges.size(), b.sizeChanges.size());
    ASSERT_EQ(a.frames.size(), b.frames.size());
    for (size_t i = 0; i < a.frames.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(a.frames[i].index, b.frames[i].index);
        EXPECT_EQ(a.frames[i].seconds, b.frames[i].seconds);
        EXPECT_EQ(a.frames[i].held, b.frames[i].held);
        EXPECT_EQ(a.frames[i].level, b.frames[i].level);
        EXPECT_EQ(a.frames[i].sampled, b.frames[i].sampled);
        EXPECT_EQ(a.frames[i].fullScan, b.frames[i].fullScan);
        EXPECT_EQ(a.frames[i].panel, b.frames[i].panel);
    }
    ASSERT_EQ(a.seconds.size(), b.seconds.size());
    for (size_t i = 0; i < a.seconds.size(); ++i) {
        EXPECT_EQ(a.seconds[i].sampled, b.seconds[i].sampled);
        EXPECT_EQ(a.seconds[i].panel, b.seconds[i].panel);
    }
}

// A recording decoded group by group gives what one decoder over it gives, to the bit:
// H.264 cut at its IDR pictures (with its parameter sets in its header, or repeated before
// each IDR), with and without the panel model; and where the groups cannot stand for the
// whole (damage, a stream that cannot be cut) it is decoded as one, to the same figures and
// the same stop.
TEST(TimelineGroups, GroupsGiveWhatOneDecoderGives) {
    installFfmpegLog();
    TempDir dir;
    const std::string plain = dir.file("app.mp4"), repeated = dir.file("headers.mp4"), exact = dir.file("lossless.mp4"),
                      marred = dir.file("marred.mp4"), vp9 = dir.file("app.webm");
    writeApp(plain);
    WriterExtras headers;
    headers.encoderOptions = {{"x264-params", "repeat-headers=1"}};
    writeApp(repeated, headers);
    // Lossless, an IDR picture every 60 frames and nowhere else: the grey's frames are the
    // same pixels on both sides of the one at frame 60, as one decoder sees them too.
    WriterExtras lossless;
    lossless.encoderOptions = {{"x264-params", "qp=0:keyint=60:min-keyint=60:scenecut=0"}};
    writeApp(exact, lossless);
    {
        std::string bytes = fileContents(plain);
        std::fill(bytes.begin() + bytes.size() / 2, bytes.begin() + bytes.size() / 2 + 600, '\xff');
        std::ofstream(marred, std::ios::binary) << bytes;
    }
    {
        RecordingWriter writer;
        ASSERT_NO_THROW(writer.open(vp9, "libvpx-vp9", 288, 640, AVRational{1, 30}));
        for (int i = 0; i < 40; ++i) ASSERT_NO_THROW(writer.write(appScreen(288, 640, lightAppTheme(), i * 8u), i, 1));
        ASSERT_NO_THROW(writer.finish());
    }
    struct Case {
        std::string file;
        bool panel;
        bool grouped;  // decoded group by group
    };
    const Case cases[] = {{plain, false, true},  {plain, true, true},   {repeated, false, true},
                          {exact, false, true}, {marred, false, false}, {vp9, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file + (c.panel ? " with the panel" : ""));
        const Timeline one = timelineOf(c.file, TimelineSettings::Groups::Never, c.panel);
        const Timeline groups = timelineOf(c.file, TimelineSettings::Groups::Always, c.panel);
        EXPECT_EQ(one.groupsDecodedApart, 0);
        EXPECT_EQ(groups.groupsDecodedApart > 1, c.grouped) << groups.groupsDecodedApart;
        expectSame(one, groups);
        EXPECT_EQ(one.complete, c.file != marred);
        // The still stretches repeat: within a group and across the start of one.
        if (c.file != vp9) {
            EXPECT_GT(one.framesRepeated, 20);
        }
    }
}

}  // namespace
}  // namespace pixpower
