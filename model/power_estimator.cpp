#include "model/power_estimator.h"

#include <stddef.h>

namespace zelolun {
namespace {

struct ChannelSums {
    // 64-bit: 2^31 samples of 255 would wrap 32-bit sums.
    uint64_t red;
    uint64_t green;
    uint64_t blue;
};

// The device's pattern: n samples, the first at n / 2, then every (width × height) / n
// pixels. It overruns the image whenever n / 2 + (n - 1) × step reaches the pixel count
// (small screens, n above the pixel count, empty images); then min(n, pixels) samples
// spaced evenly from half a step in are taken instead, which keeps every read inside the
// image and a uniform image exact, and bounds the work by the pixel count.
SamplePattern devicePatternOrInBounds(uint64_t total, int32_t n) {
    SamplePattern pattern;
    const uint64_t samples = static_cast<uint64_t>(n);
    if (total <= 0x7fffffffu) {
        const uint64_t step = total / samples;
        const uint64_t first = samples / 2;
        if (first + (samples - 1) * step < total) {
            pattern.first = static_cast<uint32_t>(first);
            pattern.step = static_cast<uint32_t>(step);
            pattern.count = static_cast<uint32_t>(samples);
            return pattern;
        }
    }
    const uint64_t count = samples < total ? samples : total;
    // Past 2^32 pixels a 32-bit step cannot reach; no real screen comes near that.
    const uint64_t step = count == 0 ? 0 : total / count;
    pattern.count = static_cast<uint32_t>(count);
    pattern.step = step > 0xffffffffu ? 0xffffffffu : static_cast<uint32_t>(step);
    pattern.first = pattern.step / 2;
    return pattern;
}

struct Rgb32 {
    static const size_t kBytes = 4;
    static void add(const uint8_t* p, ChannelSums& sums) {
        sums.red += p[0];
        sums.green += p[1];
        sums.blue += p[2];
    }
};

struct Rgb24 {
    static const size_t kBytes = 3;
    static void add(const uint8_t* p, ChannelSums& sums) { Rgb32::add(p, sums); }
};

struct Rgb565 {
    static const size_t kBytes = 2;
    // Widening by repeating the top bits maps full intensity to 255 in every channel.
    static void add(const uint8_t* p, ChannelSums& sums) {
        const uint32_t word = p[0] | (static_cast<uint32_t>(p[1]) << 8);
        const uint32_t r5 = word >> 11;
        const uint32_t g6 = (word >> 5) & 0x3f;
        const uint32_t b5 = word & 0x1f;
        sums.red += (r5 << 3) | (r5 >> 2);
        sums.green += (g6 << 2) | (g6 >> 4);
        sums.blue += (b5 << 3) | (b5 >> 2);
    }
};

// One loop per pixel size, so the format is decided once and not per sample.
template <typename Format>
ChannelSums sumSamples(const uint8_t* pixels, const SamplePattern& pattern) {
    ChannelSums sums = {0, 0, 0};
    // An offset rather than a moving pointer: after the last sample it may point past the
    // image, which an unsigned offset may do and a pointer may not.
    size_t offset = static_cast<size_t>(pattern.first) * Format::kBytes;
    const size_t stride = static_cast<size_t>(pattern.step) * Format::kBytes;
    for (uint32_t k = 0; k < pattern.count; ++k, offset += stride) {
        Format::add(pixels + offset, sums);
    }
    return sums;
}

ChannelSums sumSamples(const PixelImage& image, const SamplePattern& pattern) {
    switch (image.bytesPerPixel) {
        case 4: return sumSamples<Rgb32>(image.pixels, pattern);
        case 3: return sumSamples<Rgb24>(image.pixels, pattern);
        case 2: return sumSamples<Rgb565>(image.pixels, pattern);
        default: {
            // No other layout is produced; reading nothing is the safe answer.
            ChannelSums none = {0, 0, 0};
            return none;
        }
    }
}

}  // namespace

SamplePattern pixPowerSamplePattern(uint64_t pixelCount, int32_t samples) {
    if (samples <= 0) {
        SamplePattern none = {0, 0, 0};
        return none;
    }
    return devicePatternOrInBounds(pixelCount, samples);
}

double evaluatePixPowerModel(const ChannelAverages& averages, uint8_t level,
                             const PixPowerParams& params) {
    const uint32_t avgR = averages.red;
    const uint32_t avgG = averages.green;
    const uint32_t avgB = averages.blue;
    // The order of operations is part of the result: callers compare doubles exactly.
    double q = avgG * params.g * avgG;
    q = q + avgR * params.r * avgR;
    q = q + avgB * params.b * avgB;
    const double s = static_cast<double>(avgR + avgG + avgB);
    q = q - s * params.mix * s;
    return q * level / 99488250.0 + params.self;
}

double estimatePixPower(const PixelImage& image, uint8_t level, const PixPowerParams& params) {
    ChannelAverages averages = {0, 0, 0};
    if (image.pixels != nullptr) {
        const uint64_t total = static_cast<uint64_t>(image.width) * image.height;
        const SamplePattern pattern = pixPowerSamplePattern(total, params.sampling);
        if (pattern.count > 0) {
            const ChannelSums sums = sumSamples(image, pattern);
            averages.red = static_cast<uint32_t>(sums.red / pattern.count);
            averages.green = static_cast<uint32_t>(sums.green / pattern.count);
            averages.blue = static_cast<uint32_t>(sums.blue / pattern.count);
        }
    }
    return evaluatePixPowerModel(averages, level, params);
}

}  // namespace zelolun
