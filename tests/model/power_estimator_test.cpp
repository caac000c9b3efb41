/*
 * Checks estimatePixPower and the sampling pattern beneath it. An image, a backlight level and a
 * parameter record go in; the pattern picks pixels, their channels are averaged in whole numbers,
 * and the averages are weighted with r, g, b and mix on top of self. The tests pass records
 * directly, so the process-wide parameters play no part. GuardedPixels supplies buffers that end
 * at a guard page, which turns a read past the end into a fault.
 */
#include "model/power_estimator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "tests/support/guarded_pixels.h"

namespace zelolun {
namespace {

using testing::GuardedPixels;
using testing::Rgb;

// The coefficients derived from white 500, black 40, red 200, green 220, blue 330.
const PixPowerParams kCalibrated = {800, 39.0, 1130.0, 1250.0, 1910.0, 170.0};
const PixPowerParams kDefaults = {800, 39.0, 845.0, 905.0, 1715.0, 116.0};
// Coefficients ending in a tenth have no exact binary form, so the order of the arithmetic can
// reach the last digits of the result; the exact comparison below then pins that order.
const PixPowerParams kOrderProbe = {800, 39.0, 1130.1, 1250.1, 1910.1, 170.1};

double uniformEstimate(uint32_t width, uint32_t height, Rgb colour, uint8_t level,
                       const PixPowerParams& params) {
    GuardedPixels pixels(width, height, 4);
    pixels.fill(colour.bytes);
    return estimatePixPower(pixels.image(), level, params);
}

struct UniformCase {
    const char* name;
    Rgb colour;
    uint8_t level;
    PixPowerParams params;
    double expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to live in the namespace of
// UniformCase.
void PrintTo(const UniformCase& c, std::ostream* os) { *os << c.name; }

class UniformScreen : public ::testing::TestWithParam<UniformCase> {};

TEST_P(UniformScreen, GivesExactEstimate) {
    const UniformCase& c = GetParam();
    EXPECT_EQ(uniformEstimate(1080, 2340, c.colour, c.level, c.params), c.expected);
}

// White gives 39 + (500 - 40) = 499. The part above self grows with the square of a grey value and
// linearly with the level: Grey128 is 39 + 460 × (128 / 255)², about 154.90, and
// DefaultsWhiteAtLevel20 is 39 + 403.5 × 20 / 255, about 70.65. The names become test names, so
// they must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Estimator, UniformScreen,
    ::testing::Values(
        UniformCase{"White", Rgb(255, 255, 255), 255, kCalibrated, 499.0},
        UniformCase{"Red", Rgb(255, 0, 0), 255, kCalibrated, 199.0},
        UniformCase{"Green", Rgb(0, 255, 0), 255, kCalibrated, 219.0},
        UniformCase{"Blue", Rgb(0, 0, 255), 255, kCalibrated, 329.0},
        UniformCase{"Black", Rgb(0, 0, 0), 255, kCalibrated, 39.0},
        UniformCase{"Grey128", Rgb(128, 128, 128), 255, kCalibrated, 154.9037293348712},
        UniformCase{"Brown", Rgb(200, 100, 50), 255, kCalibrated, 145.75381263616558},
        UniformCase{"Grey107AtLevel20", Rgb(107, 107, 107), 20, kCalibrated, 45.3523561827653},
        UniformCase{"OrderProbeOrange", Rgb(255, 128, 0), 255, kOrderProbe, 215.89245674740485},
        UniformCase{"OrderProbeBrown", Rgb(200, 100, 50), 255, kOrderProbe, 145.73587081891577},
        UniformCase{"DefaultsWhite", Rgb(255, 255, 255), 255, kDefaults, 442.5},
        UniformCase{"DefaultsWhiteAtLevel20", Rgb(255, 255, 255), 20, kDefaults, 70.64705882352942},
        UniformCase{"LevelZero", Rgb(200, 100, 50), 0, kCalibrated, 39.0},
        UniformCase{"NeverConfigured", Rgb(255, 255, 255), 255, PixPowerParams{}, 0.0}),
    [](const ::testing::TestParamInfo<UniformCase>& info) { return info.param.name; });

TEST(Estimator, ImageWithoutPixelsGivesBasePower) {
    const PixelImage none = {nullptr, 1080, 2340, 4};
    EXPECT_EQ(estimatePixPower(none, 255, kCalibrated), 39.0);
    EXPECT_EQ(estimatePixPower(noPixels(), 255, PixPowerParams{}), 0.0);
}

// 1080 × 2340 with n = 800: step 3159, samples at 400 + k × 3159. White exactly there
// reads as white; white everywhere else reads as black.
TEST(Estimator, SamplesExactlyTheDevicePositions) {
    GuardedPixels onlySamples(1080, 2340, 4);
    GuardedPixels allButSamples(1080, 2340, 4);
    const Rgb white(255, 255, 255);
    allButSamples.fill(white.bytes);
    for (size_t k = 0; k < 800; ++k) {
        const size_t index = 400 + k * 3159;
        ASSERT_LT(index, onlySamples.pixelCount());
        onlySamples.set(index, white.bytes);
        allButSamples.set(index, Rgb(0, 0, 0).bytes);
    }
    // One black pixel among the 800 samples would already pull each average down to 254 and the
    // estimate below 499.
    EXPECT_EQ(estimatePixPower(onlySamples.image(), 255, kCalibrated), 499.0);
    EXPECT_EQ(estimatePixPower(allButSamples.image(), 255, kCalibrated), 39.0);
}

TEST(Estimator, SamplePatternStaysInsideWhateverTheCount) {
    const SamplePattern device = pixPowerSamplePattern(1080u * 2340, 800);
    EXPECT_EQ(device.first, 400u);
    EXPECT_EQ(device.step, 3159u);
    EXPECT_EQ(device.count, 800u);
    EXPECT_EQ(device.first + (device.count - 1) * device.step, 2524441u);

    struct Case {
        uint64_t pixels;
        int32_t samples;
        uint32_t count;
    };
    // With first = n / 2 and step = pixels / n, 320 × 480 and 800 would end at 400 + 799 × 192 =
    // 153808, past 153600, so the fallback applies. More samples than pixels give step 0: 199
    // reads pixel 99 each time and keeps its count, while 200 would start at pixel 100, outside
    // the image, and is cut to 100.
    const Case cases[] = {{320 * 480, 800, 800},  {100, 800, 100},       {1, 1, 1},
                          {0, 800, 0},            {1080 * 2340, 0, 0},   {1080 * 2340, -3, 0},
                          {2527200, 2527200, 2527200},
                          {uint64_t{1} << 40, 800, 800},
                          {5, std::numeric_limits<int32_t>::max(), 5},
                          {1080 * 2340, 800, 800},  {1080 * 2400, 2763, 2763},
                          {100, 150, 150},          {100, 199, 199},
                          {100, 200, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.pixels << " pixels, n=" << c.samples);
        const SamplePattern p = pixPowerSamplePattern(c.pixels, c.samples);
        EXPECT_EQ(p.count, c.count);
        // The fallback is reported exactly where the device's own pattern is not taken.
        const bool devices = c.samples > 0 && p.count == static_cast<uint32_t>(c.samples) &&
                             p.first == static_cast<uint32_t>(c.samples / 2) &&
                             p.step == c.pixels / static_cast<uint64_t>(c.samples);
        EXPECT_EQ(pixPowerSampleFallback(c.pixels, c.samples), c.samples > 0 && !devices);
        // An empty pattern is left out because count - 1 would wrap. The product is widened first:
        // for 2^40 pixels, 799 × 1374389534 does not fit in 32 bits.
        if (p.count > 0) {
            EXPECT_LT(p.first + uint64_t{p.count - 1} * p.step, c.pixels);
        }
    }
}

TEST(Estimator, AveragesTruncate) {
    GuardedPixels oneDark(1080, 2340, 4);
    oneDark.fill(Rgb(255, 255, 255).bytes);
    // Index 54103 is a sample position; a dark pixel between those positions would leave the
    // average at 255.
    oneDark.set(400 + 17 * 3159, Rgb(0, 255, 255).bytes);  // one sampled red value of 0
    // 799 × 255 / 800 truncates to 254.
    EXPECT_EQ(estimatePixPower(oneDark.image(), 255, kCalibrated),
              uniformEstimate(1080, 2340, Rgb(254, 255, 255), 255, kCalibrated));
}

// Pixel sizes other than 4 bytes: 24-bit RGB and little-endian RGB565.
TEST(Estimator, ReadsEveryPixelSize) {
    struct Case {
        uint32_t bytesPerPixel;
        std::vector<uint8_t> pixel;
        double expected;
    };
    // RGB565 bytes come low byte first, so {0x00, 0xf8} is the word 0xf800.
    const Case cases[] = {
        {3, {255, 255, 255}, 499.0},
        {3, {255, 0, 0}, 199.0},
        {3, {0, 0, 255}, 329.0},
        {2, {0xff, 0xff}, 499.0},  // white
        {2, {0x00, 0xf8}, 199.0},  // red, the top five bits
        {2, {0xe0, 0x07}, 219.0},  // green
        {2, {0x1f, 0x00}, 329.0},  // blue
        {2, {0x00, 0x00}, 39.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.bytesPerPixel << " bytes, first byte "
                                          << int(c.pixel[0]));
        GuardedPixels pixels(1080, 2340, c.bytesPerPixel);
        pixels.fill(c.pixel.data());
        EXPECT_EQ(estimatePixPower(pixels.image(), 255, kCalibrated), c.expected);
    }
}

// Every RGB565 word widens each channel by repeating its top bits: a one-pixel RGB565
// image estimates exactly like the same colour at 8 bits.
TEST(Estimator, Rgb565WidensEveryWord) {
    PixPowerParams params = kCalibrated;
    // One sample from one pixel makes the averages that pixel's own channels, so each word is
    // compared undiluted.
    params.sampling = 1;
    int mismatches = 0;
    for (uint32_t word = 0; word < 65536; ++word) {
        const uint8_t packed[2] = {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8)};
        const uint32_t r5 = word >> 11, g6 = (word >> 5) & 63, b5 = word & 31;
        // Full scale stays full scale: 31 becomes 248 | 7 = 255, and 16 becomes 128 | 4 = 132.
        const uint8_t wide[4] = {static_cast<uint8_t>(r5 << 3 | r5 >> 2),
                                 static_cast<uint8_t>(g6 << 2 | g6 >> 4),
                                 static_cast<uint8_t>(b5 << 3 | b5 >> 2), 0};
        const PixelImage rgb565 = {packed, 1, 1, 2};
        const PixelImage rgb32 = {wide, 1, 1, 4};
        if (estimatePixPower(rgb565, 255, params) != estimatePixPower(rgb32, 255, params)) {
            ADD_FAILURE() << "word " << word;
            // Stops at the sixth mismatch, so a systematic error does not print thousands of
            // failures.
            if (++mismatches > 5) break;
        }
    }
}

// Whenever the device's pattern would leave the image, every read still stays inside
// (the buffer ends at a guard page) and a uniform image gives exactly its colour.
TEST(Estimator, NeverReadsOutsideTheImage) {
    struct Case {
        uint32_t width;
        uint32_t height;
        int32_t samples;
    };
    // The last row has step 1 and would run from 460799 to 1382397 in an image of 921600 pixels.
    // One sample from one pixel is the row where the regular pattern fits, with first 0 and step
    // 1.
    const Case cases[] = {
        {320, 480, 800},      // n / 2 + (n - 1) × step overruns
        {10, 10, 800},        // more samples than pixels: step 0
        {1, 1, 800},
        {1, 1, 1},
        {7, 3, 21},           // exactly one sample per pixel
        {1080, 2340, std::numeric_limits<int32_t>::max()},
        {720, 1280, 921599},
    };
    for (uint32_t bytesPerPixel : {4u, 3u, 2u}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " n=" << c.samples
                                              << " bpp=" << bytesPerPixel);
            GuardedPixels pixels(c.width, c.height, bytesPerPixel);
            const uint8_t white[4] = {0xff, 0xff, 0xff, 0xff};
            pixels.fill(white);
            PixPowerParams params = kCalibrated;
            params.sampling = c.samples;
            EXPECT_EQ(estimatePixPower(pixels.image(), 255, params), 499.0);
        }
    }
}

TEST(Estimator, EmptyGeometryWithPixelStartReadsNothing) {
    GuardedPixels pixels(1, 1, 4);
    pixels.set(0, Rgb(255, 255, 255).bytes);
    for (uint32_t width : {0u, 5u}) {
        // The pointer is not null but sits one past the only pixel, so a read through it would hit
        // the guard page. The geometry is 0 × 9, then 5 × 0.
        const PixelImage image = {pixels.data() + pixels.size(), width, width == 0 ? 9u : 0u, 4};
        EXPECT_EQ(estimatePixPower(image, 255, kCalibrated), 39.0);
    }
}

// 4200 × 4200 white pixels, every one sampled: the red sum alone is 4.5 × 10⁹.
TEST(Estimator, ChannelSumsDoNotWrap) {
    GuardedPixels pixels(4200, 4200, 4);
    pixels.fill(Rgb(255, 255, 255).bytes);
    PixPowerParams params = kCalibrated;
    // A 32-bit sum would wrap from 4498200000 to 203232704 and average 11 instead of 255. One
    // sample per pixel overruns the regular pattern, so the fallback has to keep the full count as
    // well.
    params.sampling = 4200 * 4200;
    EXPECT_EQ(estimatePixPower(pixels.image(), 255, params), 499.0);
}

// width × height beyond signed 32-bit: a mostly unbacked read-only mapping of zeros.
TEST(Estimator, PixelCountBeyond32Bits) {
    if (sizeof(void*) < 8) GTEST_SKIP() << "needs a 64-bit address space";
    GuardedPixels pixels(50000, 50000, 4);  // 10 GB of address space, untouched
    // With 800 samples the last index is 400 + 799 × 3125000 = 2496875400, beyond signed 32-bit,
    // and its byte offset is four times that. With 1 << 20 the regular pattern would end at
    // 2500327088, past the 2500000000 pixels, so the fallback runs at this size too. Zeros read as
    // black, which leaves self.
    for (int32_t samples : {1, 800, 1 << 20}) {
        PixPowerParams params = kCalibrated;
        params.sampling = samples;
        EXPECT_EQ(estimatePixPower(pixels.image(), 255, params), 39.0);
    }
}

}  // namespace
}  // namespace zelolun
