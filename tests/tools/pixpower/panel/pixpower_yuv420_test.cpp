// The one pass from 8-bit 4:2:0 planes to the channel sums: its arithmetic is swscale's on
// every (Y, U, V), each vector kernel sums what one pixel at a time sums, and a frame's
// figures are bit for bit those of the conversion through RGBA.
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/cpu.h>
#include <libavutil/pixdesc.h>
}

#include "tests/tools/support/one_pass_cases.h"
#include "tests/tools/support/test_panel.h"
#include "tests/tools/support/temp_dir.h"
#include "tools/pixpower/estimate/frame_estimate.h"
#include "tools/pixpower/panel/panel_frame.h"
#include "tools/pixpower/estimate/banded_estimate.h"
#include "tools/pixpower/convert/content_moved.h"
#include "tools/pixpower/convert/yuv420_check.h"
#include "tools/pixpower/convert/yuv420_sums.h"
#include "tools/pixpower/input/recording_reader.h"
#include "tools/pixpower/calibration/app_screen.h"
#include "tools/samples/feed_screen.h"
#include "tools/samples/recording_writer.h"

namespace pixpower {
namespace {

// Where FFmpeg's own x86 vector converter runs (Debian builds it with its assembly), the
// check must find its arithmetic on every combination: otherwise the one pass would be
// silently left unused. Elsewhere the check decides, and only its cached answer matters.
TEST(Yuv420Arithmetic, IsSwscalesOnEveryCombination) {
#if defined(__x86_64__)
    const bool fastConverter = (av_get_cpu_flags() & AV_CPU_FLAG_SSSE3) != 0;
#else
    const bool fastConverter = false;
#endif
    for (AVPixelFormat format : {AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUVJ420P}) {
        for (const Colourings& c : kColourings) {
            SCOPED_TRACE(::testing::Message() << av_get_pix_fmt_name(format) << " " << matrixName(c.matrix)
                                              << (c.fullRange ? " full" : " limited"));
            const FrameColour colour = colourOf(c);
            const bool everyPair = yuv420ArithmeticHolds(format, colour, Yuv420Probe::EveryChromaPair);
            EXPECT_EQ(swscaleConvertsAsYuv420Arithmetic(format, colour), everyPair);
            if (fastConverter) {
                EXPECT_TRUE(everyPair);
                EXPECT_TRUE(yuv420ArithmeticHolds(format, colour, Yuv420Probe::EveryCombination));
            }
        }
    }
    // Not a 4:2:0 layout of 8 bits: never taken.
    EXPECT_FALSE(swscaleConvertsAsYuv420Arithmetic(AV_PIX_FMT_NV12, FrameColour{}));
    EXPECT_FALSE(swscaleConvertsAsYuv420Arithmetic(AV_PIX_FMT_YUV420P10LE, FrameColour{}));
}

// Planes of exactly their rows' bytes each, so that a read past a plane is caught.
struct OwnPlanes {
    std::vector<uint8_t> y, u, v;
    Yuv420Planes planes{};
};

OwnPlanes randomPlanes(std::mt19937& random, int width, int rows, int padding, bool extremes) {
    OwnPlanes p;
    const int chromaWidth = (width + 1) / 2, chromaRows = (rows + 1) / 2;
    const int yStride = width + padding, cStride = chromaWidth + padding;
    p.y.resize(size_t(yStride) * size_t(rows - 1) + size_t(width));
    p.u.resize(size_t(cStride) * size_t(chromaRows - 1) + size_t(chromaWidth));
    p.v.resize(p.u.size());
    // Extremes: mostly 0, 255 and the range limits, where clamping and saturation act.
    const uint8_t edges[] = {0, 1, 15, 16, 17, 127, 128, 129, 235, 236, 239, 240, 254, 255};
    auto value = [&] {
        return extremes ? edges[random() % sizeof edges] : static_cast<uint8_t>(random() & 255);
    };
    for (uint8_t& b : p.y) b = value();
    for (uint8_t& b : p.u) b = value();
    for (uint8_t& b : p.v) b = value();
    p.planes = Yuv420Planes{p.y.data(), p.u.data(), p.v.data(), yStride, cStride, cStride, width};
    return p;
}

TEST(Yuv420Sums, EveryKernelSumsWhatOnePixelAtATimeSums) {
    std::mt19937 random(2024);
    const std::vector<Yuv420Kernel> kernels = availableYuv420Kernels();
    for (int width : {1, 2, 7, 15, 16, 17, 31, 32, 33, 47, 48, 63, 64, 65, 95, 1079, 1080}) {
        for (int rows : {1, 2, 3, 6}) {
            for (const Colourings& c : kColourings) {
                SCOPED_TRACE(::testing::Message() << width << "x" << rows << " " << matrixName(c.matrix)
                                                  << (c.fullRange ? " full" : " limited"));
                const Yuv420Coefficients coefficients = yuv420Coefficients(colourOf(c).swsMatrix(), c.fullRange);
                for (bool extremes : {false, true}) {
                    const OwnPlanes p = randomPlanes(random, width, rows, width % 3 == 0 ? 0 : 13, extremes);
                    // Every row span, odd starts included, where a row's chroma is not shared.
                    for (int first = 0; first < rows; ++first) {
                        uint64_t expected[3] = {0, 0, 0};
                        addYuv420Sums(p.planes, coefficients, first, rows - first, expected, Yuv420Kernel::OnePixel);
                        for (Yuv420Kernel kernel : kernels) {
                            uint64_t sums[3] = {0, 0, 0};
                            addYuv420Sums(p.planes, coefficients, first, rows - first, sums, kernel);
                            EXPECT_EQ(sums[0], expected[0]) << static_cast<int>(kernel);
                            EXPECT_EQ(sums[1], expected[1]) << static_cast<int>(kernel);
                            EXPECT_EQ(sums[2], expected[2]) << static_cast<int>(kernel);
                        }
                    }
                }
            }
        }
    }
}

// What the pass says of each row it took, whether it repeats the row above, is what
// rowRepeatsRowAbove says, in every kernel and from any first row (its first row too, with
// no sums before it in the pass): rows repeating their luma and shared chroma, luma and
// the next chroma row, luma alone with other chroma, all but the last pixel.
TEST(Yuv420Sums, EveryKernelTellsWhichRowsRepeatTheRowAbove) {
    std::mt19937 random(77);
    for (int width : {1, 17, 33, 1080}) {
        const int rows = 8;
        OwnPlanes p = randomPlanes(random, width, rows, 5, false);
        const int yStride = p.planes.yStride, cStride = p.planes.uStride, chromaWidth = (width + 1) / 2;
        auto copyLuma = [&](int to) { std::copy_n(&p.y[size_t(to - 1) * yStride], width, &p.y[size_t(to) * yStride]); };
        auto copyChroma = [&](int to) {
            for (std::vector<uint8_t>* plane : {&p.u, &p.v}) std::copy_n(&(*plane)[size_t(to - 1) * cStride], chromaWidth, &(*plane)[size_t(to) * cStride]);
        };
        copyLuma(1);                 // row 1 shares its chroma row: a repeat
        copyLuma(2);                 // row 2's chroma row differs: no repeat
        copyLuma(3);                 // a repeat
        copyLuma(4), copyChroma(2);  // luma and chroma row alike: a repeat
        copyLuma(5);                 // a repeat
        copyLuma(6), copyChroma(3);
        p.y[size_t(6) * yStride + width - 1] ^= 1;  // all but its last pixel
        const Yuv420Coefficients coefficients = yuv420Coefficients(colourOf(kColourings[0]).swsMatrix(), false);
        for (Yuv420Kernel kernel : availableYuv420Kernels()) {
            for (int first = 0; first < rows; ++first) {
                SCOPED_TRACE(::testing::Message() << width << " wide, kernel " << static_cast<int>(kernel) << ", from " << first);
                std::vector<uint8_t> repeats(size_t(rows - first), 2);
                uint64_t sums[3] = {0, 0, 0}, alone[3] = {0, 0, 0};
                addYuv420Sums(p.planes, coefficients, first, rows - first, sums, kernel, repeats.data());
                addYuv420Sums(p.planes, coefficients, first, rows - first, alone, kernel);
                const uint8_t expected[rows] = {0, 1, 0, 1, 1, 1, 0, 0};
                for (int row = first; row < rows; ++row) {
                    EXPECT_EQ(repeats[size_t(row - first)], expected[row]) << row;
                    EXPECT_EQ(expected[row] == 1, row > 0 && p.planes.rowRepeatsRowAbove(row)) << row;
                }
                for (int k = 0; k < 3; ++k) EXPECT_EQ(sums[k], alone[k]);
            }
        }
    }
}

// Every frame of a recording, decoded.
std::vector<FramePtr> decodedFrames(const std::string& path) {
    RecordingReader reader;
    reader.open(path);
    std::vector<FramePtr> frames;
    for (;;) {
        FramePtr frame(av_frame_alloc());
        int64_t ticks, duration;
        std::string why;
        if (reader.next(frame.get(), &ticks, &duration, &why) != RecordingReader::Next::Frame) break;
        frames.push_back(std::move(frame));
    }
    return frames;
}

// Recordings of the feed and of list apps at phone widths and at odd ones, declared and
// not: heights cover whole bands, a short last band of an even and of an odd number of
// rows (that one still goes through swscale), and a frame shorter than a band.
struct RecordingCase {
    const char* name;
    const char* codec;
    int width, height;
    WriterColour colour;
    bool feed;
};
const WriterColour kUntagged{}, kBt709{AVCOL_SPC_BT709, false, true}, kFull601{AVCOL_SPC_SMPTE170M, true, true};
const RecordingCase kRecordingCases[] = {
    {"feed.mp4", "libx264", 720, 1600, kUntagged, true},       {"list.mp4", "libx264", 1080, 2340, kUntagged, false},
    {"bt709.mp4", "libx264", 1080, 2400, kBt709, true},        {"full.mp4", "libx264", 720, 1280, kFull601, false},
    {"odd-width.mkv", "ffv1", 1079, 70, kUntagged, true},      {"odd-rows.mkv", "ffv1", 721, 101, kUntagged, true},
    {"short.mkv", "ffv1", 33, 17, kUntagged, false},           {"even-short.mkv", "ffv1", 47, 22, kUntagged, true},
    {"tiny.mkv", "ffv1", 7, 6, kUntagged, true},               {"two.mkv", "ffv1", 2, 2, kUntagged, false},
    {"even-width-odd-rows.mkv", "ffv1", 34, 33, kUntagged, true}, {"three.mkv", "ffv1", 4, 3, kUntagged, false},
};

// The case's two frames (the second scrolled), written in 4:2:0 and decoded.
std::vector<FramePtr> recordedFrames(const TempDir& dir, const RecordingCase& c, const FeedPictures& pictures) {
    RecordingWriter writer;
    writer.open(dir.file(c.name), c.codec, c.width, c.height, AVRational{1, 10}, AV_PIX_FMT_YUV420P, c.colour);
    for (int i = 0; i < 2; ++i) {
        const uint32_t w = static_cast<uint32_t>(c.width), h = static_cast<uint32_t>(c.height);
        const uint32_t scroll = static_cast<uint32_t>(300 * i);
        writer.write(c.feed ? feedScreen(pictures, w, h, scroll) : appScreen(w, h, darkAppTheme(), scroll), i, 1);
    }
    writer.finish();
    return decodedFrames(dir.file(c.name));
}

// Every recording case, then every matrix and range given by hand and the JPEG layout: the
// one pass and the conversion through RGBA bands give the same averages, sampled at several
// counts and in full.
TEST(Yuv420Sums, OnePassGivesWhatTheConversionThroughRgbaGives) {
    TempDir dir;
    const FeedPictures pictures = feedPictures(720, 2);
    const ColourOverride overrides[] = {
        {}, {ColourMatrix::Bt709, false}, {ColourMatrix::Bt2020, true}, {ColourMatrix::Bt601, true}};
    for (const RecordingCase& c : kRecordingCases) {
        SCOPED_TRACE(c.name);
        const std::vector<FramePtr> frames = recordedFrames(dir, c, pictures);
        ASSERT_EQ(frames.size(), 2u);
        BandedEstimator onePass, throughRgba(BandedEstimator::Route::ThroughRgba);
        for (const FramePtr& frame : frames) {
            // A full-range H.264 stream decodes to the JPEG layout.
            ASSERT_TRUE(isPlanarYuv420(static_cast<AVPixelFormat>(frame->format))) << frame->format;
            for (bool jpeg : {false, true}) {
                // The JPEG layout is the same planes, full range unless told otherwise.
                frame->format = jpeg ? AV_PIX_FMT_YUVJ420P : AV_PIX_FMT_YUV420P;
                for (const ColourOverride& o : overrides) {
                    for (int32_t samples : {1500, 1, 0, 7777}) {
                        SCOPED_TRACE(::testing::Message() << (jpeg ? "yuvj420p " : "") << samples << " "
                                                          << (o.matrix ? matrixName(*o.matrix) : "as declared"));
                        expectSameAverages(onePass.channelAverages(frame.get(), samples, o),
                                           throughRgba.channelAverages(frame.get(), samples, o));
                    }
                }
            }
        }
    }
}

// A row's sum, taken in four partial sums, is the exact sum of its pixels' powers to within
// the bound the model states: on rows of runs of one colour from one pixel up, on the
// widest rows, with terms of both signs.
TEST(Yuv420Panel, ARowsSumIsItsPixelsPowersWithinTheStatedBound) {
    const PanelModel model = testPanel();
    std::mt19937 random(7);
    for (const uint32_t width : {1u, 7u, 1080u, 65536u}) {
        for (const int longest : {1, 3, 40}) {
            std::vector<uint8_t> row(size_t(width) * 4);
            for (uint32_t x = 0; x < width;) {
                const uint8_t r = uint8_t(random()), g = uint8_t(random()), b = uint8_t(random());
                for (int n = 1 + int(random() % uint32_t(longest)); n > 0 && x < width; --n, ++x) {
                    uint8_t* p = &row[size_t(x) * 4];
                    p[0] = r, p[1] = g, p[2] = b, p[3] = 255;
                }
            }
            for (size_t level = 0; level < 2; ++level) {
                long double exact = 0, sizes = 0;
                for (uint32_t x = 0; x < width; ++x) {
                    const uint8_t* p = &row[size_t(x) * 4];
                    const double power = model.pixelPower(level, p[0], p[1], p[2]);
                    exact += power, sizes += std::fabs(power);
                }
                EXPECT_LE(std::fabs(double(model.rowSum(level, row.data(), width) - exact)), 3e-12 * double(sizes))
                    << width << " wide, runs up to " << longest << ", level " << level;
            }
        }
    }
}

// The panel's figure of a decoded 4:2:0 frame, converted row by row and rows that repeat
// skipped, in lanes or one pixel at a time, is what the model gives the frame converted to
// RGBA, to the last bit, at measured levels and between them, in every matrix and range,
// odd sizes included.
TEST(Yuv420Panel, RowByRowGivesWhatTheRgbaImageGives) {
    TempDir dir;
    const FeedPictures pictures = feedPictures(720, 2);
    const ColourOverride overrides[] = {{}, {ColourMatrix::Bt709, false}, {ColourMatrix::Bt601, true}};
    const PanelModel model = testPanel();
    const std::vector<int> levels = {10, 40, 90, 200, 255};
    for (const RecordingCase& c : kRecordingCases) {
        SCOPED_TRACE(c.name);
        const std::vector<FramePtr> frames = recordedFrames(dir, c, pictures);
        ASSERT_EQ(frames.size(), 2u);
        for (const ColourOverride& o : overrides) {
            PanelRowCache cache;  // the photographs' rows looked up, found the second time
            for (int pass = 0; pass < 2; ++pass) {
                for (const FramePtr& frame : frames) {
                    const std::vector<double> rowByRow = panelPowers(model, *frame, levels, o);
                    const std::vector<double> cached = panelPowers(model, *frame, levels, o, &cache);
                    const std::vector<double> oneAtATime = panelPowers(model, *frame, levels, o, nullptr, nullptr, nullptr, false);
                    // The rows above compared once, by the device's pass.
                    const std::vector<uint8_t> repeatsAbove = frameAverages(*frame, {}, o).repeatsAbove;
                    const std::vector<double> toldRepeats = panelPowers(model, *frame, levels, o, nullptr, nullptr, &repeatsAbove);
                    const RgbaImage rgba = rgbaOf(*frame, o);
                    for (size_t i = 0; i < levels.size(); ++i) {
                        EXPECT_EQ(rowByRow[i], model.power(rgba, levels[i])) << levels[i];
                        EXPECT_EQ(cached[i], rowByRow[i]) << levels[i] << " pass " << pass;
                        EXPECT_EQ(oneAtATime[i], rowByRow[i]) << levels[i];
                        EXPECT_EQ(toldRepeats[i], rowByRow[i]) << levels[i];
                    }
                }
            }
        }
    }
}

// A 4:2:0 frame of its own buffers (shared by reference, as a decoder's are), filled by
// `byte(plane, x, row)`.
template <class Byte>
FramePtr ownFrame(int width, int height, Byte byte) {
    FramePtr frame(av_frame_alloc());
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = width, frame->height = height;
    EXPECT_EQ(av_frame_get_buffer(frame.get(), 0), 0);
    for (int plane = 0; plane < 3; ++plane) {
        const int w = plane == 0 ? width : (width + 1) / 2, h = plane == 0 ? height : (height + 1) / 2;
        for (int row = 0; row < h; ++row) {
            for (int x = 0; x < w; ++x) frame->data[plane][ptrdiff_t(row) * frame->linesize[plane] + x] = byte(plane, x, row);
        }
    }
    return frame;
}

// The scrolled page at a luma row: photographs (chroma alike over eight rows, so that a
// move by an odd number of rows still meets chroma it had), bands of one colour.
uint8_t page(int plane, int x, int lumaRow) {
    if (lumaRow % 50 >= 40) return uint8_t(60 + 40 * plane);
    uint32_t h = uint32_t(plane) * 0x9e3779b1u ^ uint32_t(x) * 0x85ebca77u ^ uint32_t(plane == 0 ? lumaRow : lumaRow / 8) * 0xc2b2ae3du;
    h ^= h >> 15, h *= 0x2c1b3c6du, h ^= h >> 12;
    return uint8_t(h);
}

// The page standing, as the first frame shows it.
FramePtr pageFrame(int width, int height) {
    return ownFrame(width, height, [&](int plane, int x, int row) {
        return page(plane, x, plane == 0 ? row : 2 * row);  // chroma rows of the luma rows they serve
    });
}

// How the page moved from the first frame to the next.
struct Move {
    int rows;
    const char* what;
};
const Move kMoves[] = {{0, "standing"}, {24, "down"}, {-40, "up"}, {7, "down, odd"}};

// The next frame: the header (`header` rows) stands; below it the page moved by m.rows; a
// few blocks keep one plane of what was there and change one sample of another.
FramePtr movedPageFrame(int width, int height, int header, const Move& m) {
    return ownFrame(width, height, [&](int plane, int x, int row) {
        const int lumaRow = plane == 0 ? row : 2 * row;
        if (lumaRow < header) return page(plane, x, lumaRow);
        uint8_t b = page(plane, x, lumaRow - m.rows);
        if (plane == 1 && lumaRow / 2 == 100 && x == 2 * 8) b = uint8_t(b + 1);      // one chroma sample changed
        if (plane == 2 && lumaRow / 2 == 60 && x == 3 * 8 + 7) b = uint8_t(b + 1);  // and one of the other
        if (plane == 0 && lumaRow / 2 == 80 && x == 5 * 16 + 13) b = uint8_t(b + 1);  // one luma sample changed
        if (plane == 0 && lumaRow == 211 && x == width - 1) b = uint8_t(b ^ 0x80);  // the row's last, in a short block
        return b;
    });
}

// A frame whose blocks repeat the last frame's, where its content moved to (down, up, by an
// odd number of rows, so that its chroma rows pair differently) or where it stood, takes
// their sums: what the model gives the frame through RGBA, to the last bit. Blocks that keep
// the last frame's luma with other chroma, or its chroma with other luma, rows the last
// frame left, a short last block, and a last frame of another model, levels or conversion
// are not taken for it.
TEST(Yuv420Panel, BlocksRepeatingTheLastFrameGiveWhatTheRgbaImageGives) {
    const PanelModel model = testPanel();
    const int width = 1000 + 7, height = 240, header = 32;
    const FramePtr first = pageFrame(width, height);
    for (const Move& m : kMoves) {
        SCOPED_TRACE(m.what);
        const FramePtr next = movedPageFrame(width, height, header, m);
        const RgbaImage rgba = rgbaOf(*next, {});
        for (const std::vector<int>& levels : {std::vector<int>{40}, std::vector<int>{90}, std::vector<int>{10, 40, 90, 200, 255}}) {
            PanelLastFrame last;
            panelPowers(model, *first, levels, {}, nullptr, &last);
            ASSERT_TRUE(last.frame);
            const std::vector<double> powers = panelPowers(model, *next, levels, {}, nullptr, &last);
            for (size_t i = 0; i < levels.size(); ++i) EXPECT_EQ(powers[i], model.power(rgba, levels[i])) << levels[i];
        }
    }
    // A scroll of several frames with one last frame throughout, so that what was learnt of
    // the colours goes on from frame to frame, and a frame of another conversion between.
    {
        PanelLastFrame last;
        const std::vector<int> levels{40, 200};
        const ColourOverride bt709{ColourMatrix::Bt709, true};
        int scrolled = 0;
        for (int step = 0; step < 6; ++step, scrolled += 9) {
            SCOPED_TRACE(step);
            const ColourOverride colour = step == 3 ? bt709 : ColourOverride{};
            const FramePtr frame = ownFrame(width, height, [&](int plane, int x, int row) {
                const int lumaRow = plane == 0 ? row : 2 * row;
                return page(plane, x, lumaRow < header ? lumaRow : lumaRow + scrolled);
            });
            const RgbaImage rgba = rgbaOf(*frame, colour);
            const std::vector<double> powers = panelPowers(model, *frame, levels, colour, nullptr, &last);
            for (size_t i = 0; i < levels.size(); ++i) EXPECT_EQ(powers[i], model.power(rgba, levels[i])) << levels[i];
        }
    }
    // The same frame again, of another model, other levels or another conversion.
    std::vector<PanelLevel> brighter = model.levels();
    for (PanelLevel& l : brighter) {
        for (PanelCurve& curve : l.curves) {
            for (auto& point : curve.points) point.second *= 1.5;
        }
    }
    const PanelModel other(brighter, model.blackCurve());
    PanelLastFrame last;
    panelPowers(model, *first, {40}, {}, nullptr, &last);
    EXPECT_EQ(panelPowers(other, *first, {40}, {}, nullptr, &last)[0], other.power(rgbaOf(*first, {}), 40));
    EXPECT_EQ(panelPowers(other, *first, {90}, {}, nullptr, &last)[0], other.power(rgbaOf(*first, {}), 90));
    const ColourOverride bt709{ColourMatrix::Bt709, true};
    EXPECT_EQ(panelPowers(other, *first, {90}, bt709, nullptr, &last)[0], other.power(rgbaOf(*first, bt709), 90));
    // Planes of no buffer of their own are not kept: the next frame stands alone.
    AVFrame borrowed = *first;
    borrowed.buf[0] = nullptr;
    panelPowers(other, borrowed, {90}, bt709, nullptr, &last);
    EXPECT_FALSE(last.frame);
}

// A frame's planes copied into rows `padding` bytes longer, each plane exactly its rows'
// bytes: a frame before of other strides than the frame now, where a read past a plane
// is caught.
OwnPlanes paddedCopy(const AVFrame& f, int padding) {
    OwnPlanes p;
    const int chromaWidth = (f.width + 1) / 2, chromaRows = (f.height + 1) / 2;
    const int yStride = f.width + padding, cStride = chromaWidth + padding;
    p.y.assign(size_t(yStride) * size_t(f.height - 1) + size_t(f.width), 0);
    p.u.assign(size_t(cStride) * size_t(chromaRows - 1) + size_t(chromaWidth), 0);
    p.v.assign(p.u.size(), 0);
    for (int row = 0; row < f.height; ++row) std::copy_n(f.data[0] + ptrdiff_t(row) * f.linesize[0], f.width, &p.y[size_t(row) * yStride]);
    for (int row = 0; row < chromaRows; ++row) {
        std::copy_n(f.data[1] + ptrdiff_t(row) * f.linesize[1], chromaWidth, &p.u[size_t(row) * cStride]);
        std::copy_n(f.data[2] + ptrdiff_t(row) * f.linesize[2], chromaWidth, &p.v[size_t(row) * cStride]);
    }
    p.planes = Yuv420Planes{p.y.data(), p.u.data(), p.v.data(), yStride, cStride, cStride, f.width};
    return p;
}

// Rows taken from the frame before, whole or but for the steps that differ, sum what their
// pixels sum, row by row and in all, in every kernel: where the content moved (down, up, by
// an odd number of rows, so that chroma rows pair differently) or stood, at widths of whole
// steps and of short last ones, with the frame before of other strides and with only some
// of its rows' sums known, or of another width.
TEST(Yuv420Sums, RowsTakenFromTheFrameBeforeSumWhatTheirPixelsSum) {
    const Yuv420Coefficients c = yuv420Coefficients(colourOf(kColourings[0]).swsMatrix(), false);
    const int height = 240, header = 32;
    for (const int width : {1007, 1080, 64, 33, 17}) {
        const FramePtr first = pageFrame(width, height);
        const OwnPlanes before = paddedCopy(*first, 5);
        for (const Move& m : kMoves) {
            SCOPED_TRACE(::testing::Message() << width << " wide, " << m.what);
            const FramePtr nextFrame = movedPageFrame(width, height, header, m);
            const Yuv420Planes next = yuv420PlanesOf(*nextFrame);
            std::vector<uint64_t> expected(3 * size_t(height));
            uint64_t expectedSums[3] = {0, 0, 0};
            addYuv420Sums(next, c, 0, height, expectedSums, Yuv420Kernel::OnePixel, nullptr, nullptr, expected.data());
            int moved = 0;
            ASSERT_TRUE(contentMoved(before.planes, next, height, &moved));
            EXPECT_EQ(moved, m.rows);
            for (const Yuv420Kernel kernel : availableYuv420Kernels()) {
                for (const int known : {height, height / 2}) {
                    SCOPED_TRACE(::testing::Message() << "kernel " << static_cast<int>(kernel) << ", " << known << " rows known");
                    std::vector<uint64_t> beforeSums(3 * size_t(height));
                    uint64_t beforeTotal[3] = {0, 0, 0};
                    addYuv420Sums(before.planes, c, 0, height, beforeTotal, kernel, nullptr, nullptr, beforeSums.data());
                    Yuv420Before b;
                    b.planes = before.planes, b.rows = known, b.rowSums = beforeSums.data(), b.moved = moved;
                    std::vector<uint64_t> rowSums(3 * size_t(height));
                    uint64_t sums[3] = {0, 0, 0};
                    addYuv420Sums(next, c, 0, height, sums, kernel, nullptr, &b, rowSums.data());
                    for (int k = 0; k < 3; ++k) EXPECT_EQ(sums[k], expectedSums[k]);
                    EXPECT_EQ(rowSums, expected);
                }
            }
            // A frame before of another width is not read as this one's.
            const FramePtr narrower = pageFrame(width - 1, height);
            std::vector<uint64_t> narrowerSums(3 * size_t(height));
            uint64_t narrowerTotal[3] = {0, 0, 0};
            addYuv420Sums(yuv420PlanesOf(*narrower), c, 0, height, narrowerTotal, Yuv420Kernel::Widest, nullptr, nullptr,
                          narrowerSums.data());
            Yuv420Before b;
            b.planes = yuv420PlanesOf(*narrower), b.rows = height, b.rowSums = narrowerSums.data(), b.moved = m.rows;
            uint64_t sums[3] = {0, 0, 0};
            addYuv420Sums(next, c, 0, height, sums, Yuv420Kernel::Widest, nullptr, &b);
            for (int k = 0; k < 3; ++k) EXPECT_EQ(sums[k], expectedSums[k]);
        }
    }
}

// One estimator, frame after frame, takes rows from the frame before: its averages are
// those a fresh estimator gives each frame alone, where the page moved or stood, and
// through a scroll of several frames with a frame of another conversion between.
TEST(Yuv420Sums, AnEstimatorFrameAfterFrameGivesWhatEachFrameAloneGives) {
    auto expectAsAlone = [](BandedEstimator& estimator, const AVFrame& frame, const ColourOverride& colour) {
        for (int32_t samples : {800, 1, 7777}) {
            BandedEstimator fresh;
            expectSameAverages(estimator.channelAverages(&frame, samples, colour), fresh.channelAverages(&frame, samples, colour));
        }
    };
    // A small frame too, where a step's sums taken wrong move the averages.
    struct Size {
        int width, height, header;
    };
    for (const Size size : {Size{1000 + 7, 240, 32}, Size{64, 48, 8}}) {
        const FramePtr first = pageFrame(size.width, size.height);
        for (const Move& m : kMoves) {
            SCOPED_TRACE(::testing::Message() << size.width << " wide, " << m.what);
            BandedEstimator estimator;
            expectAsAlone(estimator, *first, {});
            expectAsAlone(estimator, *movedPageFrame(size.width, size.height, size.header, m), {});
        }
    }
    const int width = 1000 + 7, height = 240, header = 32;
    BandedEstimator estimator;
    const ColourOverride bt709{ColourMatrix::Bt709, true};
    for (int step = 0, scrolled = 0; step < 6; ++step, scrolled += 9) {
        SCOPED_TRACE(step);
        const FramePtr frame = ownFrame(width, height, [&](int plane, int x, int row) {
            const int lumaRow = plane == 0 ? row : 2 * row;
            return page(plane, x, lumaRow < header ? lumaRow : lumaRow + scrolled);
        });
        expectAsAlone(estimator, *frame, step == 3 ? bt709 : ColourOverride{});
    }
}

}  // namespace
}  // namespace pixpower
