// The one pass from semi-planar 4:2:0 (NV12, NV21) to the channel sums: its tables are
// swscale's on every chroma pair, its choice of chroma rows is the one swscale makes at each
// height, a wrong choice is caught by the check, and a frame's figures are bit for bit those
// of the conversion through RGBA.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/pixdesc.h>
}

#include "tests/tools/one_pass_cases.h"
#include "tools/pixpower/estimate/banded_estimate.h"
#include "tools/pixpower/estimate/semi_planar_check.h"
#include "tools/pixpower/estimate/semi_planar_sums.h"
#if defined(__SSE2__)
#include "tools/pixpower/estimate/semi_planar_lanes.h"
#endif

namespace pixpower {
namespace {

const AVPixelFormat kLayouts[] = {AV_PIX_FMT_NV12, AV_PIX_FMT_NV21};

// swscale's general scaler writes 32-bit RGB in C from its tables on every processor, so
// the tables must hold everywhere: a miss would leave the one pass silently unused.
TEST(RgbLookupTables, AreSwscalesOnEveryChromaPair) {
    for (AVPixelFormat format : kLayouts) {
        for (const Colourings& c : kColourings) {
            SCOPED_TRACE(::testing::Message() << av_get_pix_fmt_name(format) << " " << matrixName(c.matrix)
                                              << (c.fullRange ? " full" : " limited"));
            EXPECT_TRUE(rgbLookupTables(colourOf(c).swsMatrix(), c.fullRange).withinRamp);
            EXPECT_TRUE(lookupTablesHold(format, colourOf(c)));
        }
    }
}

TEST(SemiPlanarRoute, TheLearntChromaRowsHoldAndAWrongOneIsCaught) {
    const FrameColour colour;
    for (AVPixelFormat format : kLayouts) {
        for (int height : {1, 2, 3, 4, 5, 12, 31, 101, 1600, 2340, 2400}) {
            SCOPED_TRACE(::testing::Message() << av_get_pix_fmt_name(format) << " " << height << " rows");
            SemiPlanarRoute route{rgbLookupTables(colour.swsMatrix(), colour.fullRange),
                                  swscaleChromaPlan(format, height, colour)};
            ASSERT_EQ(route.plan.size(), size_t(height));
            for (int width : {2, 34, 720}) EXPECT_TRUE(semiPlanarRouteHolds(format, colour, width, height, route)) << width;
            EXPECT_TRUE(swscaleSemiPlanarRoute(format, colour, 720, height) != nullptr);
            if (height < 3) continue;
            // One row given its neighbour's chroma, or the mean where swscale takes a row alone
            // (or the other way round): the whole-frame check must refuse it.
            for (size_t row : {size_t(0), size_t(height / 2), size_t(height - 1)}) {
                SemiPlanarRoute wrong = route;
                ChromaRow& c = wrong.plan[row];
                if (c.meanWithNext) {
                    c.meanWithNext = false;
                } else if (c.first + 1 < (height + 1) / 2) {
                    c.meanWithNext = true;
                } else {
                    c.first -= 1;
                }
                EXPECT_FALSE(semiPlanarRouteHolds(format, colour, 34, height, wrong)) << row;
            }
        }
    }
    // Odd widths (swscale interpolates chroma in full there) and other layouts: never taken.
    EXPECT_TRUE(swscaleSemiPlanarRoute(AV_PIX_FMT_NV12, colour, 721, 100) == nullptr);
    EXPECT_TRUE(swscaleSemiPlanarRoute(AV_PIX_FMT_YUV420P, colour, 720, 100) == nullptr);
}

// Planes of exactly their rows' bytes, so that a read past one is caught: every kernel
// sums what one pixel at a time gives, on widths around each kernel's step, random values
// and values at the clamps, rows alone and rows on the mean of two, every matrix and range.
TEST(SemiPlanarSums, EveryKernelSumsWhatOnePixelAtATimeGives) {
    std::mt19937 random(7);
    const uint8_t edges[] = {0, 1, 15, 16, 17, 127, 128, 129, 235, 236, 239, 240, 254, 255};
    for (const Colourings& c : kColourings) {
        const RgbLookupTables tables = rgbLookupTables(colourOf(c).swsMatrix(), c.fullRange);
#if defined(__SSE2__)
        // Otherwise the vector kernels would quietly go one pixel at a time.
        EXPECT_TRUE(lanesHold(tables)) << matrixName(c.matrix) << c.fullRange;
#endif
        for (int width : {2, 14, 16, 18, 30, 32, 34, 62, 64, 66, 1080}) {
            for (int rows : {1, 2, 5, 8}) {
                for (bool extremes : {false, true}) {
                    SCOPED_TRACE(::testing::Message() << width << "x" << rows << " " << matrixName(c.matrix)
                                                      << (c.fullRange ? " full" : " limited") << (extremes ? " extremes" : ""));
                    auto value = [&] {
                        return extremes ? edges[random() % sizeof edges] : static_cast<uint8_t>(random());
                    };
                    const int chromaRows = (rows + 1) / 2, stride = width + (width % 4 == 0 ? 0 : 6);
                    std::vector<uint8_t> y(size_t(stride) * size_t(rows - 1) + size_t(width));
                    std::vector<uint8_t> chroma(size_t(stride) * size_t(chromaRows - 1) + size_t(width));
                    for (uint8_t& b : y) b = value();
                    for (uint8_t& b : chroma) b = value();
                    std::vector<ChromaRow> plan;
                    for (int r = 0; r < rows; ++r) {
                        const int first = static_cast<int>(random() % unsigned(chromaRows));
                        plan.push_back(ChromaRow{first, first + 1 < chromaRows && r % 2 == 1});
                    }
                    plan.back() = ChromaRow{chromaRows > 1 ? chromaRows - 2 : 0, chromaRows > 1};
                    for (bool vFirst : {false, true}) {
                        const SemiPlanarPlanes planes{y.data(), chroma.data(), stride, stride, width, vFirst};
                        uint64_t expected[3] = {0, 0, 0};
                        for (int r = 0; r < rows; ++r) {
                            for (int x = 0; x < width; ++x) {
                                const Rgb8 p = semiPlanarPixel(planes, tables, plan[size_t(r)], x, r);
                                expected[0] += p.r;
                                expected[1] += p.g;
                                expected[2] += p.b;
                            }
                        }
                        for (Yuv420Kernel kernel : availableYuv420Kernels()) {
                            uint64_t sums[3] = {0, 0, 0};
                            addSemiPlanarSums(planes, tables, plan, sums, kernel);
                            EXPECT_EQ(sums[0], expected[0]) << static_cast<int>(kernel) << vFirst;
                            EXPECT_EQ(sums[1], expected[1]) << static_cast<int>(kernel) << vFirst;
                            EXPECT_EQ(sums[2], expected[2]) << static_cast<int>(kernel) << vFirst;
                        }
                    }
                }
            }
        }
    }
}

// The vector kernels compute the tables' entries: on every (Y, U, V), for every matrix and
// range, they must give what the tables give, carries at the edges of a ramp step included.
// A frame per V: its one chroma row holds every U, its 128 rows every luma value beside it
// (NV12; which byte of a pair is which is the other test's).
TEST(SemiPlanarSums, EveryKernelGivesTheTablesOnEveryCombination) {
    constexpr int kWidth = 512, kRows = 128;
    std::vector<uint8_t> y(size_t(kWidth) * kRows), chroma(kWidth);
    for (int r = 0; r < kRows; ++r) {
        for (int x = 0; x < kWidth; ++x) y[size_t(r) * kWidth + size_t(x)] = static_cast<uint8_t>(2 * r + (x & 1));
    }
    const std::vector<ChromaRow> plan(kRows, ChromaRow{0, false});
    for (const Colourings& c : kColourings) {
        const RgbLookupTables tables = rgbLookupTables(colourOf(c).swsMatrix(), c.fullRange);
        for (int v = 0; v < 256; ++v) {
            for (int u = 0; u < 256; ++u) {
                chroma[size_t(2 * u)] = static_cast<uint8_t>(u);
                chroma[size_t(2 * u + 1)] = static_cast<uint8_t>(v);
            }
            const SemiPlanarPlanes planes{y.data(), chroma.data(), kWidth, kWidth, kWidth, false};
            uint64_t expected[3] = {0, 0, 0};
            addSemiPlanarSums(planes, tables, plan, expected, Yuv420Kernel::OnePixel);
            for (Yuv420Kernel kernel : availableYuv420Kernels()) {
                uint64_t sums[3] = {0, 0, 0};
                addSemiPlanarSums(planes, tables, plan, sums, kernel);
                ASSERT_TRUE(sums[0] == expected[0] && sums[1] == expected[1] && sums[2] == expected[2])
                    << matrixName(c.matrix) << (c.fullRange ? " full" : " limited") << " V " << v << " kernel "
                    << static_cast<int>(kernel);
            }
        }
    }
}

// A frame of random pixels in `format`, as a decoder would give it.
FramePtr randomFrame(AVPixelFormat format, int width, int height, uint32_t seed) {
    FramePtr frame(av_frame_alloc());
    frame->format = format;
    frame->width = width;
    frame->height = height;
    EXPECT_GE(av_frame_get_buffer(frame.get(), 0), 0);
    // swscale reads rows' padding too: defined, as a decoder leaves it.
    for (AVBufferRef* buffer : frame->buf) {
        if (buffer != nullptr) memset(buffer->data, 0, buffer->size);
    }
    std::mt19937 random(seed);
    for (int p = 0; p < 2; ++p) {
        for (int row = 0; row < (p == 0 ? height : (height + 1) / 2); ++row) {
            uint8_t* bytes = frame->data[p] + ptrdiff_t(row) * frame->linesize[p];
            for (int x = 0; x < width; ++x) bytes[x] = static_cast<uint8_t>(random());
        }
    }
    return frame;
}

// Workers meeting sizes and colours for the first time together: each check runs once and
// every worker's figures are those of the conversion through RGBA.
TEST(SemiPlanarRoute, WorkersCheckingTogetherGetTheConversionsFigures) {
    struct Case {
        AVPixelFormat format;
        int width, height;
        ColourOverride colour;
    };
    const Case cases[] = {{AV_PIX_FMT_NV12, 66, 41, {ColourMatrix::Bt709, true}},
                          {AV_PIX_FMT_NV21, 130, 7, {ColourMatrix::Bt2020, false}},
                          {AV_PIX_FMT_NV12, 130, 7, {}}};
    std::vector<FramePtr> frames;
    std::vector<BandedEstimator::Averages> expected;
    BandedEstimator throughRgba(BandedEstimator::Route::ThroughRgba);
    for (const Case& c : cases) {
        frames.push_back(randomFrame(c.format, c.width, c.height, uint32_t(c.width * c.height)));
        expected.push_back(throughRgba.channelAverages(frames.back().get(), 300, c.colour));
    }
    std::vector<std::vector<BandedEstimator::Averages>> got(4);
    std::vector<std::thread> workers;
    for (auto& results : got) {
        workers.emplace_back([&] {
            BandedEstimator onePass;
            for (int round = 0; round < 3; ++round) {
                for (size_t i = 0; i < frames.size(); ++i) {
                    results.push_back(onePass.channelAverages(frames[i].get(), 300, cases[i].colour));
                }
            }
        });
    }
    for (std::thread& w : workers) w.join();
    for (const auto& results : got) {
        ASSERT_EQ(results.size(), 3 * frames.size());
        for (size_t k = 0; k < results.size(); ++k) {
            expectSameAverages(results[k], expected[k % frames.size()]);
        }
    }
}

}  // namespace
}  // namespace pixpower
