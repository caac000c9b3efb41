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
// pixels, when all of them lie inside the image.
bool devicePattern(uint64_t total, int32_t n, SamplePattern* pattern) {
    if (total > 0x7fffffffu) return false;
    const uint64_t samples = static_cast<uint64_t>(n);
    const uint64_t step = total / samples;
    const uint64_t first = samples / 2;
    if (first + (samples - 1) * step >= total) return false;
    pattern->first = static_cast<uint32_t>(first);
    pattern->step = static_cast<uint32_t>(step);
    pattern->count = static_cast<uint32_t>(samples);
    return true;
}

// It overruns the image whenever n / 2 + (n - 1) × step reaches the pixel count (small
// screens, n above the pixel count, empty images); then min(n, pixels) samples spaced
// evenly from half a step in are taken instead, which keeps every read inside the image
// and a uniform image exact, and bounds the work by the pixel count.
SamplePattern devicePatternOrInBounds(uint64_t total, int32_t n) {
    SamplePattern pattern;
    if (devicePattern(total, n, &pattern)) return pattern;
    const uint64_t samples = static_cast<uint64_t>(n);
    const uint64_t count = samples < total ? samples : total;
    // Past 2^32 pixels a 32-bit step cannot reach; no real screen comes near that.
    const uint64_t step = count == 0 ? 0 : total / count;
    pattern.count = static_cast<uint32_t>(count);
    pattern.step = step > 0xffffffffu ? 0xffffffffu : static_cast<uint32_t>(step);
    pattern.first = pattern.step / 2;
    return pattern;
}

// Each pixel format adds one sample to an accumulator that holds at most kChunk samples;
// flush() then folds it into the 64-bit sums.
struct Rgb32 {
    static const size_t kBytes = 4;
    // 32-bit sums of at most 2^24 samples of at most 255 cannot wrap, and are cheaper
    // than 64-bit adds on a 32-bit core.
    static const uint32_t kChunk = 1u << 24;
    struct Accumulator {
        uint32_t red, green, blue;
    };
    static void add(const uint8_t* p, Accumulator& a) {
        a.red += p[0];
        a.green += p[1];
        a.blue += p[2];
    }
    static void flush(const Accumulator& a, ChannelSums& sums) {
        sums.red += a.red;
        sums.green += a.green;
        sums.blue += a.blue;
    }
};

struct Rgb24 : Rgb32 {
    static const size_t kBytes = 3;
};

// RGB565 in a little-endian word, red in the top five bits; each channel is widened to
// 8 bits by repeating its top bits, so full intensity reads 255. The high byte holds red
// and the top three bits of green, the low byte the rest of green and blue: a table per
// byte gives that byte's share of all three widened channels, in 21-bit lanes of one
// 64-bit word, so a sample costs two lookups and two adds instead of a dozen shifts.
constexpr uint64_t widen5(uint32_t v) { return (v << 3) | (v >> 2); }
constexpr uint64_t rgb565High(uint32_t hi) {
    return widen5(hi >> 3) | (static_cast<uint64_t>(((hi & 7) << 5) | ((hi & 7) >> 1)) << 21);
}
constexpr uint64_t rgb565Low(uint32_t lo) {
    return (static_cast<uint64_t>((lo >> 5) << 2) << 21) | (widen5(lo & 31) << 42);
}
#define ZELOLUN_T4(f, i) f(i), f(i + 1), f(i + 2), f(i + 3)
#define ZELOLUN_T16(f, i) ZELOLUN_T4(f, i), ZELOLUN_T4(f, i + 4), ZELOLUN_T4(f, i + 8), ZELOLUN_T4(f, i + 12)
#define ZELOLUN_T64(f, i) ZELOLUN_T16(f, i), ZELOLUN_T16(f, i + 16), ZELOLUN_T16(f, i + 32), ZELOLUN_T16(f, i + 48)
#define ZELOLUN_T256(f) ZELOLUN_T64(f, 0), ZELOLUN_T64(f, 64), ZELOLUN_T64(f, 128), ZELOLUN_T64(f, 192)
const uint64_t kRgb565High[256] = {ZELOLUN_T256(rgb565High)};
const uint64_t kRgb565Low[256] = {ZELOLUN_T256(rgb565Low)};
#undef ZELOLUN_T256
#undef ZELOLUN_T64
#undef ZELOLUN_T16
#undef ZELOLUN_T4

struct Rgb565 {
    static const size_t kBytes = 2;
    static const uint64_t kLane = (uint64_t(1) << 21) - 1;
    // 8192 × 255 still fits a 21-bit lane.
    static const uint32_t kChunk = 8192;
    typedef uint64_t Accumulator;
    static void add(const uint8_t* p, Accumulator& a) {
        // Assembled from bytes, so any host reads it little-endian; compilers make it one load.
        const uint32_t word = p[0] | (static_cast<uint32_t>(p[1]) << 8);
        a += kRgb565Low[word & 0xff];
        a += kRgb565High[word >> 8];
    }
    static void flush(Accumulator a, ChannelSums& sums) {
        sums.red += a & kLane;
        sums.green += (a >> 21) & kLane;
        sums.blue += a >> 42;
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
    uint32_t k = 0;
    while (k < pattern.count) {
        const uint32_t end =
            pattern.count - k > Format::kChunk ? k + Format::kChunk : pattern.count;
        typename Format::Accumulator accumulator = typename Format::Accumulator();
        // Four samples a round, unrolled by hand: the platform's compilers have no unroll
        // pragma, and the loads of one round are independent of each other.
        for (; end - k >= 4; k += 4, offset += 4 * stride) {
            Format::add(pixels + offset, accumulator);
            Format::add(pixels + offset + stride, accumulator);
            Format::add(pixels + offset + 2 * stride, accumulator);
            Format::add(pixels + offset + 3 * stride, accumulator);
        }
        for (; k < end; ++k, offset += stride) {
            Format::add(pixels + offset, accumulator);
        }
        Format::flush(accumulator, sums);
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

bool pixPowerSampleFallback(uint64_t pixelCount, int32_t samples) {
    SamplePattern pattern;
    return samples > 0 && !devicePattern(pixelCount, samples, &pattern);
}

double evaluatePixPowerModelAt(double red, double green, double blue, uint8_t level,
                               const PixPowerParams& params) {
    // The order of operations is part of the result: callers compare doubles exactly.
    double q = green * params.g * green;
    q = q + red * params.r * red;
    q = q + blue * params.b * blue;
    const double s = red + green + blue;
    q = q - s * params.mix * s;
    return q * level / pixPowerDivisor() + params.self;
}

double evaluatePixPowerModel(const ChannelAverages& averages, uint8_t level,
                             const PixPowerParams& params) {
    // Whole averages of at most 255 are doubles exactly, and so is their sum.
    return evaluatePixPowerModelAt(averages.red, averages.green, averages.blue, level, params);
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
