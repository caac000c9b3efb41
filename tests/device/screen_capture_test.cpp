#include "device/screen_capture.h"

#include <standin/display_controls.h>

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstring>
#include <vector>

#include "tests/support/fake_devices.h"
#include "tests/support/nothing_held.h"

namespace zelolun {
namespace {

using testing::FakeDevices;
using testing::screenInfo;
using Events = std::vector<std::string>;

// Byte i is seed + 7 * i modulo 256, so neighbouring bytes differ and a shifted copy shows up.
// Seed 3 gives 3, 10, 17; the values repeat only after 256 bytes.
std::vector<uint8_t> pattern(size_t size, uint8_t seed) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7);
    return bytes;
}

// Copies as many bytes as the image claims to have, so a wrong width, height or pixel size also
// breaks the comparison. Call it while the capture still holds the pixels.
std::vector<uint8_t> imageBytes(const PixelImage& image) {
    const size_t size = size_t{image.width} * image.height * image.bytesPerPixel;
    return std::vector<uint8_t>(image.pixels, image.pixels + size);
}

class ScreenCaptureTest : public ::testing::Test {
protected:
    void SetUp() override { standin_display_remove(); }
    void TearDown() override {
        // Whatever the route, nothing outlives the call.
        testing::expectNothingHeld(devices);
        standin_display_remove();
    }

    FakeDevices devices;
};

TEST_F(ScreenCaptureTest, ScreenshotIsUsedWithoutTouchingTheFramebuffer) {
    // The screen and the framebuffer get different seeds, so the bytes alone tell which source the
    // image came from.
    const std::vector<uint8_t> screen = pattern(6 * 4 * 4, 3);
    standin_display_present(6, 4, screen.data());
    devices.setFramebuffer(screenInfo(6, 4), pattern(6 * 4 * 4, 99));
    {
        ScreenCapture capture;
        const PixelImage image = capture.capture();
        ASSERT_NE(image.pixels, nullptr);
        EXPECT_EQ(image.width, 6u);
        EXPECT_EQ(image.height, 4u);
        EXPECT_EQ(image.bytesPerPixel, 4u);
        EXPECT_EQ(imageBytes(image), screen);
        // The handle and the client are still held here because the capture is in scope; TearDown
        // checks that they are gone.
        EXPECT_EQ(standin_display_live_handles(), 1);
        EXPECT_EQ(standin_display_live_clients(), 1);
    }
    EXPECT_EQ(devices.framebufferOpens(), 0);
}

TEST_F(ScreenCaptureTest, ScreenshotWithoutPixelsIsFinal) {
    standin_display_present(6, 4, nullptr);
    // This mode differs from the failing one in the next test: the update yields no pixels, and
    // the capture must return no image instead of trying the framebuffer.
    standin_display_set_update_mode(STANDIN_UPDATE_NO_PIXELS);
    devices.setFramebuffer(screenInfo(6, 4), pattern(6 * 4 * 4, 99));
    {
        ScreenCapture capture;
        EXPECT_EQ(capture.capture().pixels, nullptr);
    }
    EXPECT_EQ(devices.framebufferOpens(), 0);
}

// The screenshot fails with a handle in hand: the framebuffer is read, and the handle is
// dropped only after the mapping and the descriptor are gone.
TEST_F(ScreenCaptureTest, FailedScreenshotFallsBackAndReleasesInOrder) {
    standin_display_present(6, 4, pattern(6 * 4 * 4, 3).data());
    standin_display_set_update_mode(STANDIN_UPDATE_FAILS);
    const std::vector<uint8_t> memory = pattern(6 * 4 * 4, 50);
    devices.setFramebuffer(screenInfo(6, 4), memory);
    std::vector<int> handlesAtEvent;
    // Samples the number of display handles at each device event. A 1 at the final "close fb0"
    // proves that the handle outlived both the mapping and the descriptor.
    devices.onEvent = [&](const std::string&) {
        handlesAtEvent.push_back(standin_display_live_handles());
    };
    {
        ScreenCapture capture;
        const PixelImage image = capture.capture();
        ASSERT_NE(image.pixels, nullptr);
        EXPECT_EQ(imageBytes(image), memory);
    }
    EXPECT_EQ(devices.events(), (Events{"open fb0", "ioctl", "mmap", "munmap", "close fb0"}));
    EXPECT_EQ(handlesAtEvent, (std::vector<int>{1, 1, 1, 1, 1}));
    // The callback refers to a local vector, while devices lives on into TearDown, so the callback
    // is cleared before the vector is destroyed.
    devices.onEvent = nullptr;
}

// Second buffer of a double-buffered 32-bit framebuffer: the mapping covers both, the
// image is the second.
TEST_F(ScreenCaptureTest, PannedFramebufferShowsTheSecondBuffer) {
    const size_t bufferSize = 8 * 4 * 4;
    const std::vector<uint8_t> memory = pattern(2 * bufferSize, 1);
    // A y offset of 4 rows, with 8 pixels of 4 bytes each, puts the visible image at byte 128. The
    // pattern there starts with 1 + 7 * 128 = 129 modulo 256, against 1 in the first buffer.
    devices.setFramebuffer(screenInfo(8, 4, 32, 0, 4), memory);
    ScreenCapture capture;
    const PixelImage image = capture.capture();
    ASSERT_NE(image.pixels, nullptr);
    EXPECT_EQ(image.width, 8u);
    EXPECT_EQ(image.height, 4u);
    EXPECT_EQ(imageBytes(image), std::vector<uint8_t>(memory.begin() + bufferSize, memory.end()));
    const auto mmapCall = devices.lastMmap();
    ASSERT_TRUE(mmapCall.has_value());
    EXPECT_EQ(mmapCall->length, 2 * bufferSize);
    EXPECT_EQ(mmapCall->protection, PROT_READ | PROT_WRITE);
    EXPECT_EQ(mmapCall->flags, MAP_PRIVATE);
    // File offsets given to mmap must be multiples of the page size, which 128 is not. The mapping
    // therefore starts at 0 and the pan offset is added to the returned address.
    EXPECT_EQ(mmapCall->offset, 0);
}

TEST_F(ScreenCaptureTest, SixteenAndTwentyFourBitFramebuffersKeepTheirPixelSize) {
    for (uint32_t bits : {16u, 24u}) {
        SCOPED_TRACE(bits);
        const uint32_t bytes = bits / 8;
        const std::vector<uint8_t> memory = pattern(10 * 3 * bytes, 9);
        devices.setFramebuffer(screenInfo(10, 3, bits), memory);
        // Declared inside the loop so that the 16-bit mapping is released before the 24-bit
        // framebuffer is set up.
        ScreenCapture capture;
        const PixelImage image = capture.capture();
        ASSERT_NE(image.pixels, nullptr);
        EXPECT_EQ(image.bytesPerPixel, bytes);
        EXPECT_EQ(imageBytes(image), memory);
        EXPECT_EQ(devices.lastMmap()->length, memory.size());
    }
}

// Each failure on the framebuffer route: no pixels, and exactly what was acquired is
// given back.
TEST_F(ScreenCaptureTest, FramebufferFailuresGiveNoPixelsAndReleaseWhatWasTaken) {
    struct Case {
        const char* name;
        bool deviceExists;
        uint32_t bits;
        uint32_t width;
        bool failIoctl;
        bool failMmap;
        Events events;
    };
    const Case cases[] = {
        {"missing device", false, 32, 8, false, false, {"open fb0 failed"}},
        {"ioctl fails", true, 32, 8, true, false, {"open fb0", "ioctl", "close fb0"}},
        {"8-bit depth", true, 8, 8, false, false, {"open fb0", "ioctl", "close fb0"}},
        {"mapping fails", true, 32, 8, false, true,
         {"open fb0", "ioctl", "mmap failed", "close fb0"}},
        {"length wraps", true, 32, 65536, false, false, {"open fb0", "ioctl", "close fb0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.deviceExists) {
            // Only the wrapping case gets a height of 65536: 65536 * 65536 * 4 is 2^34 bytes. The
            // 128 bytes of backing memory are enough because that case must be refused before
            // mmap, as its event list shows.
            fb_var_screeninfo info = screenInfo(c.width, c.width == 65536 ? 65536 : 4, c.bits);
            devices.setFramebuffer(info, pattern(8 * 4 * 4, 0));
        } else {
            devices.removeFramebuffer();
        }
        // Both switches are written for each case, so a failure injected by an earlier one does
        // not carry over.
        devices.failIoctl = c.failIoctl;
        devices.failMmap = c.failMmap;
        devices.clearEvents();
        {
            // The inner scope runs the destructor before the events are compared, so the expected
            // "close fb0" is already recorded.
            ScreenCapture capture;
            EXPECT_EQ(capture.capture().pixels, nullptr);
        }
        EXPECT_EQ(devices.events(), c.events);
        EXPECT_EQ(devices.liveDescriptors(), 0);
        EXPECT_EQ(devices.liveMappings(), 0);
    }
}

TEST_F(ScreenCaptureTest, ReleaseIsIdempotent) {
    devices.setFramebuffer(screenInfo(4, 4), pattern(64, 0));
    ScreenCapture capture;
    ASSERT_NE(capture.capture().pixels, nullptr);
    capture.release();
    EXPECT_EQ(devices.liveDescriptors(), 0);
    EXPECT_EQ(devices.liveMappings(), 0);
    // The second call must add no events: closing the same descriptor number twice could hit a
    // file opened in between.
    capture.release();
    EXPECT_EQ(devices.events(), (Events{"open fb0", "ioctl", "mmap", "munmap", "close fb0"}));
}

}  // namespace
}  // namespace zelolun
