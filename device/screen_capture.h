#ifndef ZELOLUN_DEVICE_SCREEN_CAPTURE_H
#define ZELOLUN_DEVICE_SCREEN_CAPTURE_H

#include <binder/IBinder.h>
#include <gui/SurfaceComposerClient.h>
#include <utils/RefBase.h>

#include "device/memory_mapping.h"
#include "device/unique_fd.h"
#include "model/pixel_image.h"

namespace zelolun {

// The main display's pixels for one query: a compositor screenshot, or the framebuffer
// device when there is no display or the screenshot fails. Owns everything it acquires.
class ScreenCapture final {
public:
    ScreenCapture() {}
    ~ScreenCapture() { release(); }

    // Never fails; the image has no pixels when neither route gave any. The image is
    // valid until release().
    PixelImage capture();

    // Unmaps the framebuffer, closes its descriptor, then drops the display handle. The
    // screenshot client goes last, with the object.
    void release();

private:
    ScreenCapture(const ScreenCapture&) = delete;
    ScreenCapture& operator=(const ScreenCapture&) = delete;

    PixelImage captureFramebuffer();

    // Declared in reverse order of release, so destruction gives everything back in
    // the same order as release() does.
    android::ScreenshotClient screenshot_;
    android::sp<android::IBinder> display_;
    UniqueFd framebuffer_;
    MemoryMapping mapping_;
};

}  // namespace zelolun

#endif
