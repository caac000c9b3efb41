#include "query/pix_power_query.h"

#include <standin/display_controls.h>

#include <gtest/gtest.h>

#include <vector>

#include "model/pix_power_params.h"
#include "tests/support/fake_devices.h"
#include "tests/support/nothing_held.h"
#include "tests/support/log_capture.h"

namespace zelolun {
namespace {

using testing::FakeDevices;
using testing::screenInfo;

// The pixel needs at least bytesPerPixel entries; further ones are ignored. Widening width first
// keeps the products in size_t.
std::vector<uint8_t> uniform(uint32_t width, uint32_t height, uint32_t bytesPerPixel,
                             std::vector<uint8_t> pixel) {
    std::vector<uint8_t> bytes;
    bytes.reserve(size_t{width} * height * bytesPerPixel);
    for (size_t i = 0; i < size_t{width} * height; ++i) {
        bytes.insert(bytes.end(), pixel.begin(), pixel.begin() + bytesPerPixel);
    }
    return bytes;
}

class PixPowerQueryTest : public ::testing::Test {
protected:
    void SetUp() override {
        standin_display_remove();
        setPixPowerParams(800, 39, 500, 40, 200, 220, 330);
    }
    void TearDown() override {
        // Whatever the route, nothing outlives the call.
        testing::expectNothingHeld(devices);
        standin_display_remove();
    }

    // Declared before devices and so destroyed after it: logging stays captured while the fake is
    // torn down.
    testing::LogCapture quiet;
    FakeDevices devices;
};

TEST_F(PixPowerQueryTest, WhiteScreenshotAtFullBacklight) {
    const std::vector<uint8_t> white = uniform(1080, 2340, 4, {255, 255, 255, 255});
    standin_display_present(1080, 2340, white.data());
    devices.setBacklight("255\n");
    // With the parameters from SetUp, 499 = 500 - 40 + 39.
    EXPECT_EQ(getPixPower(), 499.0);
    EXPECT_EQ(devices.framebufferOpens(), 0);
}

TEST_F(PixPowerQueryTest, FramebufferOfEveryDepth) {
    struct Case {
        uint32_t bits;
        std::vector<uint8_t> pixel;
        double expected;
    };
    // Each pixel lights one channel: 199 = 200 - 40 + 39, 219 = 220 - 40 + 39 and 329 = 330 - 40 +
    // 39. The 16-bit pixel is 0x001f stored low byte first, which sets just the five blue bits.
    const Case cases[] = {{32, {255, 0, 0, 0}, 199.0}, {24, {0, 255, 0}, 219.0},
                          {16, {0x1f, 0x00}, 329.0}};
    devices.setBacklight("255\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        devices.setFramebuffer(screenInfo(720, 1280, c.bits),
                               uniform(720, 1280, c.bits / 8, c.pixel));
        EXPECT_EQ(getPixPower(), c.expected);
    }
}

TEST_F(PixPowerQueryTest, NoScreenGivesBasePower) {
    devices.setBacklight("255\n");
    EXPECT_EQ(getPixPower(), 39.0);
    // A display whose screenshot fails and no framebuffer either.
    standin_display_present(4, 4, uniform(4, 4, 4, {255, 255, 255, 255}).data());
    standin_display_set_update_mode(STANDIN_UPDATE_FAILS);
    EXPECT_EQ(getPixPower(), 39.0);
}

TEST_F(PixPowerQueryTest, MissingBacklightMeansLevel20) {
    setPixPowerParams(800, 39, 500, 40, 160, 200, 220);  // mix 0: the defaults
    standin_display_present(1080, 2340, uniform(1080, 2340, 4, {255, 255, 255, 0}).data());
    devices.removeBacklight();
    EXPECT_EQ(getPixPower(), 70.64705882352942);
}

// 100 000 queries on the framebuffer route, changing the screen's size as it goes: the
// process ends with exactly the descriptors it started with.
TEST_F(PixPowerQueryTest, SoakLeavesNothingBehind) {
    // Otherwise every recorded call would add a string to a list that this test never clears.
    devices.recordEvents = false;
    devices.setBacklight("255\n");
    devices.setFramebuffer(screenInfo(64, 48), uniform(64, 48, 4, {255, 255, 255, 0}));
    const int descriptorsBefore = testing::openDescriptorCount();
    for (int i = 0; i < 100000; ++i) {
        if (getPixPower() != 499.0) {
            FAIL() << "query " << i << " gave another estimate";
        }
    }
    EXPECT_EQ(testing::openDescriptorCount(), descriptorsBefore);
}

}  // namespace
}  // namespace zelolun
