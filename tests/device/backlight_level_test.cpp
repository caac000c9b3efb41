/*
 * Sets the text of a fake backlight file and checks the level that comes back. One test covers how
 * text becomes a number, the other the fallback when the file is gone or cannot be read. Both also
 * check that no descriptor stays open.
 */
#include "device/backlight_level.h"

#include <gtest/gtest.h>

#include "tests/support/fake_devices.h"

namespace zelolun {
namespace {

TEST(BacklightLevel, TextForms) {
    struct Case {
        std::string text;
        int level;
    };
    // The level is the low 8 bits of the number in the first four bytes: 300 - 256 = 44, 1234 - 4
    // * 256 = 210, and -1 gives 255.
    const Case cases[] = {
        {"255\n", 255}, {"20\n", 20},  {"0\n", 0},     {"1023\n", 255},  // 4 bytes read: 1023
        {"256", 0},     {"300", 44},   {"12345", 210},  // only "1234"
        {"-1", 255},    {"", 0},       {"abc", 0},      {"  7x", 7},  {"+12", 12},
        {"\n255", 255},  {"-256", 0},   {"9999", 15},
    };
    testing::FakeDevices devices;
    for (const Case& c : cases) {
        SCOPED_TRACE("text \"" + c.text + "\"");
        devices.setBacklight(c.text);
        EXPECT_EQ(readBacklightLevel(), c.level);
        EXPECT_EQ(devices.liveDescriptors(), 0);
    }
}

TEST(BacklightLevel, DefaultsTo20WhenUnreadable) {
    testing::FakeDevices devices;
    devices.removeBacklight();
    EXPECT_EQ(readBacklightLevel(), 20);

    devices.setBacklight("255\n");
    devices.failRead = true;
    EXPECT_EQ(readBacklightLevel(), 20);
    EXPECT_EQ(devices.liveDescriptors(), 0);
}

}  // namespace
}  // namespace zelolun
