// Frames as a timeline measures them: band by band against the whole converted frame, at
// every width and pixel layout.
#include "tests/tools/support/timeline_fixture.h"

namespace pixpower {
namespace {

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

}  // namespace
}  // namespace pixpower
