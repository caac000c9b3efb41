// libgui stand-in: one optional built-in display with a screen set by the tests.
#include <gui/SurfaceComposerClient.h>
#include <standin/display_controls.h>

#include <atomic>
#include <mutex>
#include <stdlib.h>
#include <string.h>
#include <vector>

namespace {

// Guards the screen, its size, the presence flag and the update mode; the counters below are
// atomic, so they are read and changed without it.
std::mutex gLock;
bool gPresent = false;
std::vector<unsigned char> gScreen;
uint32_t gWidth = 0;
uint32_t gHeight = 0;
int gUpdateMode = STANDIN_UPDATE_CAPTURES;

std::atomic<int> gLiveHandles(0);
std::atomic<int> gLiveClients(0);
std::atomic<int> gUpdateCalls(0);

// Carries no display state: its lifetime alone drives the live-handle count, which drops when the
// last sp lets go.
class DisplayToken : public android::IBinder {
public:
    DisplayToken() { gLiveHandles.fetch_add(1); }

protected:
    ~DisplayToken() override { gLiveHandles.fetch_sub(1); }
};

}  // namespace

namespace android {

IBinder::IBinder() {}
IBinder::~IBinder() {}

sp<IBinder> SurfaceComposerClient::getBuiltInDisplay(int32_t id) {
    std::lock_guard<std::mutex> lock(gLock);
    // Only id 0 can exist; a successful call makes a new token, so two calls give two handles that
    // compare unequal.
    if (id != 0 || !gPresent) return sp<IBinder>();
    return sp<IBinder>(new DisplayToken);
}

ScreenshotClient::ScreenshotClient() : mPixels(nullptr), mWidth(0), mHeight(0) {
    gLiveClients.fetch_add(1);
}

ScreenshotClient::~ScreenshotClient() {
    free(mPixels);
    gLiveClients.fetch_sub(1);
}

// Copies the current screen into a buffer this client owns. The attempt is counted before any
// check, so failed calls count too.
status_t ScreenshotClient::update(const sp<IBinder>& display, Rect /*sourceCrop*/,
                                  bool /*useIdentityTransform*/) {
    gUpdateCalls.fetch_add(1);
    if (display == nullptr) return BAD_VALUE;
    std::lock_guard<std::mutex> lock(gLock);
    // Returning here leaves the client's previous pixels and size untouched. A handle obtained
    // before the display was removed ends up here as well.
    if (!gPresent || gUpdateMode == STANDIN_UPDATE_FAILS) return UNKNOWN_ERROR;
    // From here the old capture is gone, so pointers from an earlier getPixels() dangle. The size
    // is set before the pixels, so a client can report a width and height while getPixels() is
    // null.
    free(mPixels);
    mPixels = nullptr;
    mWidth = gWidth;
    mHeight = gHeight;
    if (gUpdateMode == STANDIN_UPDATE_NO_PIXELS || gScreen.empty()) return NO_ERROR;
    mPixels = malloc(gScreen.size());
    if (mPixels == nullptr) return NO_MEMORY;
    memcpy(mPixels, gScreen.data(), gScreen.size());
    return NO_ERROR;
}

void const* ScreenshotClient::getPixels() const { return mPixels; }
uint32_t ScreenshotClient::getWidth() const { return mWidth; }
uint32_t ScreenshotClient::getHeight() const { return mHeight; }

}  // namespace android

extern "C" {

void standin_display_present(uint32_t width, uint32_t height, const void* pixels) {
    std::lock_guard<std::mutex> lock(gLock);
    // The cast widens before multiplying, so where size_t is 64-bit the product does not wrap at
    // 32 bits; 1080 × 1920 gives 8294400 bytes.
    const size_t size = static_cast<size_t>(width) * height * 4;
    const unsigned char* bytes = static_cast<const unsigned char*>(pixels);
    // Null pixels make an empty range: the display is present with its size, but update then
    // yields no pixels.
    gScreen.assign(bytes, bytes + (pixels != nullptr ? size : 0));
    gWidth = width;
    gHeight = height;
    gPresent = true;
}

// Handles and clients already given out stay alive and counted; the counters are not reset.
void standin_display_remove(void) {
    std::lock_guard<std::mutex> lock(gLock);
    gPresent = false;
    gScreen.clear();
    gWidth = gHeight = 0;
    gUpdateMode = STANDIN_UPDATE_CAPTURES;
}

void standin_display_set_update_mode(int mode) {
    std::lock_guard<std::mutex> lock(gLock);
    gUpdateMode = mode;
}

int standin_display_live_handles(void) { return gLiveHandles.load(); }
int standin_display_live_clients(void) { return gLiveClients.load(); }
int standin_display_update_calls(void) { return gUpdateCalls.load(); }

}  // extern "C"
