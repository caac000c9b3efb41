/*
 * Gets the screen's pixels from a compositor screenshot, or else by mapping the framebuffer
 * device. The image handed back owns nothing: it points into memory that the object's members
 * hold. A failed step on the framebuffer route ends in an image without pixels, and whatever was
 * acquired by then stays held until release().
 */
#include "device/screen_capture.h"

#include <fcntl.h>
#include <linux/fb.h>
#include <sys/mman.h>
#include <ui/Rect.h>

#include "device/framebuffer_layout.h"

namespace zelolun {
namespace {

const char kFramebufferPath[] = "/dev/graphics/fb0";

}  // namespace

PixelImage ScreenCapture::capture() {
    display_ = android::SurfaceComposerClient::getBuiltInDisplay(0);
    if (display_ != nullptr &&
        screenshot_.update(display_, android::Rect(), false) == android::NO_ERROR) {
        // A screenshot that succeeded is final, even without pixels.
        PixelImage image = {static_cast<const uint8_t*>(screenshot_.getPixels()),
                            screenshot_.getWidth(), screenshot_.getHeight(), 4};
        return image;
    }
    return captureFramebuffer();
}

PixelImage ScreenCapture::captureFramebuffer() {
    // Close-on-exec: this runs inside a long-lived process whose children must not
    // inherit the device.
    framebuffer_.reset(sysCalls().open(kFramebufferPath, O_RDWR | O_CLOEXEC));
    if (!framebuffer_.ok()) return noPixels();

    fb_var_screeninfo info;
    if (sysCalls().ioctl(framebuffer_.get(), FBIOGET_VSCREENINFO, &info) != 0) return noPixels();

    FramebufferLayout layout;
    if (!framebufferLayout(info, &layout)) return noPixels();
    // The length counts from the start of the device, so it includes the pixels before the visible
    // screen. MAP_PRIVATE keeps any write to these pages from reaching the device.
    if (!mapping_.map(layout.length, PROT_READ | PROT_WRITE, MAP_PRIVATE, framebuffer_.get())) {
        return noPixels();
    }
    // Skips to the first visible pixel: at 32 bits, with xres 1080, xoffset 0 and yoffset 2340,
    // that is 4 × 1080 × 2340 = 10,108,800 bytes in.
    PixelImage image = {mapping_.bytes() + layout.offset, info.xres, info.yres,
                        layout.bytesPerPixel};
    return image;
}

void ScreenCapture::release() {
    // Each step does nothing on an empty member, so the destructor can repeat this after an
    // explicit call.
    mapping_.reset();
    framebuffer_.reset();
    display_.clear();
}

}  // namespace zelolun
