// The query against the real operating-system calls, in a fresh process: on an ordinary
// host there is no display, no framebuffer device and no backlight file.
#include "query/pix_power_query.h"

#include <standin/display_controls.h>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "model/pix_power_params.h"
#include "tests/support/fake_devices.h"
#include "tests/support/log_capture.h"

namespace zelolun {
namespace {

TEST(PixPowerQueryOnHost, UnconfiguredThenBasePowerWithNothingLeftOpen) {
    struct stat st;
    if (stat("/dev/graphics/fb0", &st) == 0) GTEST_SKIP() << "this host has a framebuffer device";
    const int descriptorsBefore = testing::openDescriptorCount();
    EXPECT_EQ(getPixPower(), 0.0);

    testing::LogCapture quiet;
    setPixPowerParams(800, 39, 500, 40, 200, 220, 330);
    EXPECT_EQ(getPixPower(), 39.0);
    EXPECT_EQ(testing::openDescriptorCount(), descriptorsBefore);
    EXPECT_EQ(standin_display_live_handles(), 0);
    EXPECT_EQ(standin_display_live_clients(), 0);
}

}  // namespace
}  // namespace zelolun
