// Host stand-in for the platform's <gui/SurfaceComposerClient.h>: the built-in display
// handle and the screenshot client. Test controls live in <standin/display_controls.h>.
#ifndef STANDIN_GUI_SURFACE_COMPOSER_CLIENT_H
#define STANDIN_GUI_SURFACE_COMPOSER_CLIENT_H

#include <binder/IBinder.h>
#include <stdint.h>
#include <ui/Rect.h>
#include <utils/Errors.h>
#include <utils/RefBase.h>

namespace android {

class SurfaceComposerClient : public RefBase {
public:
    // Null when the compositor has no such display.
    static sp<IBinder> getBuiltInDisplay(int32_t id);
};

class ScreenshotClient {
public:
    ScreenshotClient();
    ~ScreenshotClient();

    // Captures the display into this client; NO_ERROR on success.
    status_t update(const sp<IBinder>& display, Rect sourceCrop, bool useIdentityTransform);

    // Valid until the client is destroyed or updated again.
    void const* getPixels() const;
    uint32_t getWidth() const;
    uint32_t getHeight() const;

private:
    ScreenshotClient(const ScreenshotClient&);
    ScreenshotClient& operator=(const ScreenshotClient&);

    void* mPixels;
    uint32_t mWidth;
    uint32_t mHeight;
};

}  // namespace android

#endif
