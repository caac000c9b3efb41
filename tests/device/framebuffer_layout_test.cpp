/*
 * Checks the arithmetic that turns screen information into a byte offset and a mapping length. The
 * first test lists accepted geometries with their exact results, the second lists geometries that
 * must be refused. No device is opened, since the function under test takes the screen information
 * as an argument.
 */
#include "device/framebuffer_layout.h"

#include <gtest/gtest.h>

#include "tests/support/fake_devices.h"

namespace zelolun {
namespace {

using testing::screenInfo;

TEST(FramebufferLayout, PixelSizeOffsetAndLength) {
    struct Case {
        fb_var_screeninfo info;
        uint32_t bytesPerPixel;
        size_t offset;
        size_t length;
    };
    // The length runs from the start of the memory to the end of the visible image, so it includes
    // the offset. For 100x10 at +7+3 the offset is 4 * (7 + 100 * 3) = 1228 and the length 1228 +
    // 4000 = 5228. A width of zero is accepted when the offset alone makes the length nonzero.
    const Case cases[] = {
        {screenInfo(1080, 2340), 4, 0, 1080u * 2340 * 4},
        {screenInfo(1080, 2340, 32, 0, 2340), 4, 1080u * 2340 * 4, 2u * 1080 * 2340 * 4},
        {screenInfo(720, 1280, 24), 3, 0, 720u * 1280 * 3},
        {screenInfo(720, 1280, 16, 0, 1280), 2, 720u * 1280 * 2, 2u * 720 * 1280 * 2},
        {screenInfo(100, 10, 32, 7, 3), 4, 4u * (7 + 100 * 3), 4u * (7 + 100 * 3) + 4000},
        {screenInfo(0, 10, 32, 5, 0), 4, 20, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.info.xres << "x" << c.info.yres << "@"
                                          << c.info.bits_per_pixel << " +" << c.info.xoffset
                                          << "+" << c.info.yoffset);
        FramebufferLayout layout;
        ASSERT_TRUE(framebufferLayout(c.info, &layout));
        EXPECT_EQ(layout.bytesPerPixel, c.bytesPerPixel);
        EXPECT_EQ(layout.offset, c.offset);
        EXPECT_EQ(layout.length, c.length);
    }
}

// Depths that are not read, and geometries whose length the 32-bit computation would
// wrap into a mapping shorter than the image.
TEST(FramebufferLayout, RefusesWhatCannotBeMappedWhole) {
    // A depth of 31 must not pass as three bytes through integer division. With 1x1 at x offset
    // 0xffffffff, the offset is 2^34 - 4 and the pixel adds 4, so a 32-bit length would be 0. The
    // last two cases exceed even 64 bits.
    const fb_var_screeninfo cases[] = {
        screenInfo(1080, 2340, 8),
        screenInfo(1080, 2340, 0),
        screenInfo(1080, 2340, 31),
        screenInfo(0, 0, 32),                      // nothing to map
        screenInfo(65536, 16384, 32),              // exactly 2^32 bytes
        screenInfo(65536, 65536, 32),              // 2^34: wraps to 0 in 32 bits
        screenInfo(1080, 2340, 32, 0, 0x7fffffff), // offset beyond 32 bits
        screenInfo(1, 1, 32, 0xffffffffu, 0),
        screenInfo(0xffffffffu, 0xffffffffu, 16),
        screenInfo(0xffffffffu, 1, 32, 0xffffffffu, 0xffffffffu),
    };
    for (const fb_var_screeninfo& info : cases) {
        SCOPED_TRACE(::testing::Message() << info.xres << "x" << info.yres << "@"
                                          << info.bits_per_pixel << " +" << info.xoffset << "+"
                                          << info.yoffset);
        FramebufferLayout layout;
        EXPECT_FALSE(framebufferLayout(info, &layout));
    }
}

}  // namespace
}  // namespace zelolun
