// What a query costs, next to what the hardware allows: the estimator on common screen
// sizes, sample counts and pixel sizes; a bare loop that loads the same bytes at the
// same positions (the limit); a whole-image average (what sampling saves); and the
// query end to end on the stand-in display and on a memory-backed framebuffer; and the
// tool's measure of a decoded frame, in one pass from its planes and through RGBA.
#include <benchmark/benchmark.h>
#include <standin/display_controls.h>
#include <standin/log_capture.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "model/pix_power_params.h"
#include "query/pix_power_query.h"
#include "model/power_estimator.h"
#include "tests/support/fake_devices.h"
#include "tools/pixpower/estimate/banded_estimate.h"
#include "tools/pixpower/estimate/full_scan.h"
#include "tools/pixpower/estimate/region_figures.h"

namespace {

using zelolun::PixelImage;
using zelolun::PixPowerParams;

const PixPowerParams kParams = {800, 39.0, 1130.0, 1250.0, 1910.0, 170.0};

// Screen-like content: not uniform, so nothing can be folded away.
std::vector<uint8_t> screenBytes(uint32_t width, uint32_t height, uint32_t bytesPerPixel) {
    std::vector<uint8_t> bytes(size_t{width} * height * bytesPerPixel);
    uint32_t x = 12345;
    for (auto& b : bytes) {
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(x >> 24);
    }
    return bytes;
}

void estimator(benchmark::State& state, uint32_t width, uint32_t height, uint32_t bytesPerPixel,
               int32_t samples) {
    const std::vector<uint8_t> bytes = screenBytes(width, height, bytesPerPixel);
    const PixelImage image = {bytes.data(), width, height, bytesPerPixel};
    PixPowerParams params = kParams;
    params.sampling = samples;
    for (auto _ : state) {
        benchmark::DoNotOptimize(zelolun::estimatePixPower(image, 255, params));
    }
    state.SetItemsProcessed(state.iterations() * samples);
}

// The limit: the same positions, the same loads, one sum, nothing else.
void bareLoop(benchmark::State& state, uint32_t width, uint32_t height, uint32_t bytesPerPixel,
              int32_t samples) {
    const std::vector<uint8_t> bytes = screenBytes(width, height, bytesPerPixel);
    const zelolun::SamplePattern pattern =
        zelolun::pixPowerSamplePattern(uint64_t{width} * height, samples);
    for (auto _ : state) {
        const uint8_t* pixels = bytes.data();
        benchmark::DoNotOptimize(pixels);
        uint64_t sum = 0;
        size_t offset = size_t{pattern.first} * bytesPerPixel;
        const size_t stride = size_t{pattern.step} * bytesPerPixel;
        // Unrolled like the estimator's loop, so the limit is not handicapped.
        if (bytesPerPixel == 2) {
#pragma GCC unroll 4
            for (uint32_t k = 0; k < pattern.count; ++k, offset += stride) {
                sum += pixels[offset] + pixels[offset + 1];
            }
        } else {
#pragma GCC unroll 4
            for (uint32_t k = 0; k < pattern.count; ++k, offset += stride) {
                sum += pixels[offset] + pixels[offset + 1] + pixels[offset + 2];
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * samples);
}

void fullScan(benchmark::State& state, uint32_t width, uint32_t height) {
    const std::vector<uint8_t> bytes = screenBytes(width, height, 4);
    const PixelImage image = {bytes.data(), width, height, 4};
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            zelolun::evaluatePixPowerModel(pixpower::averageEveryPixel(image), 255, kParams));
    }
}

// Every region's share and figure with it black (--regions) in one pass down the screen:
// `count` regions of `width` × `height` tiled over a 1080x2340 screen, from its top left.
void regions(benchmark::State& state, uint32_t count, uint32_t width, uint32_t height) {
    pixpower::RgbaImage image{1080, 2340, screenBytes(1080, 2340, 4)};
    std::vector<pixpower::ScreenRegion> list;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t across = std::max<uint32_t>(1, 1080 / width);
        list.push_back({"r" + std::to_string(i), (i % across) * width % 1080, (i / across) * height % 2340, width, height});
    }
    for (auto _ : state) {
        const pixpower::FullScan whole = pixpower::screenScan(image);
        const pixpower::ShareWeights weights = pixpower::shareWeights(whole, 255, kParams);
        const std::vector<pixpower::RegionSums> sums = pixpower::regionSums(image, list);
        double total = 0;
        for (size_t i = 0; i < list.size(); ++i) {
            total += pixpower::regionFigures(sums[i], list[i], 1080, 2340, whole, weights, 255, kParams).fullScanBlack;
        }
        benchmark::DoNotOptimize(total);
    }
}

// A decoded frame's sampled and full averages, as a timeline measures each frame: planar
// 4:2:0, what the decoders of phones' recordings give.
void decodedFrame(benchmark::State& state, AVPixelFormat format, pixpower::BandedEstimator::Route route) {
    pixpower::FramePtr frame(av_frame_alloc());
    frame->format = format;
    frame->width = 1080;
    frame->height = 2340;
    if (av_frame_get_buffer(frame.get(), 0) < 0) {
        state.SkipWithError("no frame");
        return;
    }
    for (int p = 0; p < 3 && frame->buf[p] != nullptr; ++p) {
        const std::vector<uint8_t> bytes = screenBytes(static_cast<uint32_t>(frame->buf[p]->size), 1, 1);
        std::copy(bytes.begin(), bytes.end(), frame->buf[p]->data);
    }
    pixpower::BandedEstimator estimator(route);
    for (auto _ : state) benchmark::DoNotOptimize(estimator.channelAverages(frame.get(), 800));
}

void configure() {
    standin_log_set_stderr(0);
    zelolun::setPixPowerParams(800, 39, 500, 40, 200, 220, 330);
}

void queryOnDisplay(benchmark::State& state) {
    configure();
    const std::vector<uint8_t> bytes = screenBytes(1080, 2340, 4);
    standin_display_present(1080, 2340, bytes.data());
    for (auto _ : state) benchmark::DoNotOptimize(zelolun::getPixPower());
    standin_display_remove();
}

void queryOnFramebuffer(benchmark::State& state) {
    configure();
    zelolun::testing::FakeDevices devices;
    devices.recordEvents = false;
    devices.setFramebuffer(zelolun::testing::screenInfo(1080, 2340), screenBytes(1080, 2340, 4));
    devices.setBacklight("255\n");
    for (auto _ : state) benchmark::DoNotOptimize(zelolun::getPixPower());
}

// The route a host process takes with nothing to read: what a Java call is compared with.
void queryOnHostDefault(benchmark::State& state) {
    configure();
    for (auto _ : state) benchmark::DoNotOptimize(zelolun::getPixPower());
}

}  // namespace

BENCHMARK_CAPTURE(estimator, 720x1280_32bit_n800, 720, 1280, 4, 800);
BENCHMARK_CAPTURE(estimator, 1080x2340_32bit_n800, 1080, 2340, 4, 800);
BENCHMARK_CAPTURE(estimator, 1440x3200_32bit_n800, 1440, 3200, 4, 800);
BENCHMARK_CAPTURE(estimator, 3840x2160_32bit_n800, 3840, 2160, 4, 800);
BENCHMARK_CAPTURE(estimator, 1080x2340_32bit_n100, 1080, 2340, 4, 100);
BENCHMARK_CAPTURE(estimator, 1080x2340_32bit_n6400, 1080, 2340, 4, 6400);
BENCHMARK_CAPTURE(estimator, 1080x2340_32bit_n51200, 1080, 2340, 4, 51200);
BENCHMARK_CAPTURE(estimator, 1080x2340_24bit_n800, 1080, 2340, 3, 800);
BENCHMARK_CAPTURE(estimator, 1080x2340_16bit_n800, 1080, 2340, 2, 800);
BENCHMARK_CAPTURE(bareLoop, 1080x2340_32bit_n800, 1080, 2340, 4, 800);
BENCHMARK_CAPTURE(bareLoop, 1080x2340_32bit_n100, 1080, 2340, 4, 100);
BENCHMARK_CAPTURE(bareLoop, 1080x2340_32bit_n6400, 1080, 2340, 4, 6400);
BENCHMARK_CAPTURE(bareLoop, 1080x2340_32bit_n51200, 1080, 2340, 4, 51200);
BENCHMARK_CAPTURE(bareLoop, 1080x2340_24bit_n800, 1080, 2340, 3, 800);
BENCHMARK_CAPTURE(bareLoop, 1080x2340_16bit_n800, 1080, 2340, 2, 800);
BENCHMARK_CAPTURE(fullScan, 1080x2340_32bit, 1080, 2340);
BENCHMARK_CAPTURE(regions, 1080x2340_4000_of_80x40, 4000, 80, 40);
BENCHMARK_CAPTURE(regions, 1080x2340_100_full_screen, 100, 1080, 2340);
BENCHMARK_CAPTURE(decodedFrame, 1080x2340_yuv420p_one_pass, AV_PIX_FMT_YUV420P, pixpower::BandedEstimator::Route::Fastest);
BENCHMARK_CAPTURE(decodedFrame, 1080x2340_yuv420p_through_rgba, AV_PIX_FMT_YUV420P,
                  pixpower::BandedEstimator::Route::ThroughRgba);
BENCHMARK(queryOnDisplay);
BENCHMARK(queryOnFramebuffer);
BENCHMARK(queryOnHostDefault);

int main(int argc, char** argv) {
    // The fake framebuffer lives in memory, as a real one does.
    setenv("TMPDIR", "/dev/shm", 0);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
