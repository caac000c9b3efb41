// Screen capture over any framebuffer screen information and any injected failure. The
// seam's mapping is a heap block exactly as long as was asked for, so AddressSanitizer
// sees any read past it; afterwards nothing may stay open or mapped.
#include <fcntl.h>
#include <linux/fb.h>
#include <sys/mman.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "device/screen_capture.h"
#include "device/sys_calls.h"
#include "model/power_estimator.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

const int kFramebufferFd = 1000;
// 64 MiB. Longer requests fail like a real mmap short of memory, which keeps the heap use of a run
// bounded; 1080x2340 at 4 bytes needs 10,108,800 bytes and still fits.
const size_t kMaxMapping = size_t{64} << 20;

struct State {
    fb_var_screeninfo info;
    bool failOpen, failIoctl, failMmap;
    int openFds;
    void* mapping;
    size_t mappingLength;
    uint8_t fill;
} g;

int fakeOpen(const char*, int) {
    if (g.failOpen) {
        errno = ENOENT;
        return -1;
    }
    ++g.openFds;
    return kFramebufferFd;
}
ssize_t fakeRead(int, void*, size_t) { return -1; }
int fakeClose(int fd) {
    if (fd != kFramebufferFd) abort();
    --g.openFds;
    return 0;
}
// Aborts unless exactly one descriptor is open, so a query before open or after close is caught.
// Any request other than the screen information fails with ENOTTY.
int fakeIoctl(int fd, unsigned long request, void* argument) {
    if (fd != kFramebufferFd || g.openFds != 1) abort();
    if (g.failIoctl || request != FBIOGET_VSCREENINFO) {
        errno = ENOTTY;
        return -1;
    }
    memcpy(argument, &g.info, sizeof(g.info));
    return 0;
}
void* fakeMmap(void*, size_t length, int, int, int fd, off_t offset) {
    // The capture must map from the start of the device and hold one mapping at a time; a second
    // mmap before munmap ends the run.
    if (fd != kFramebufferFd || offset != 0 || g.mapping != nullptr) abort();
    if (g.failMmap || length == 0 || length > kMaxMapping) {
        errno = ENOMEM;
        return MAP_FAILED;
    }
    g.mapping = malloc(length);
    memset(g.mapping, g.fill, length);
    g.mappingLength = length;
    return g.mapping;
}
int fakeMunmap(void* address, size_t length) {
    // The address and the length must be those of the mapping itself. Passing the panned image's
    // address, or only the image's size, aborts here.
    if (address != g.mapping || length != g.mappingLength) abort();
    free(g.mapping);
    g.mapping = nullptr;
    return 0;
}

const zelolun::SysCalls kFake = {fakeOpen, fakeRead, fakeClose, fakeIoctl, fakeMmap, fakeMunmap};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zelolun::fuzz::FuzzInput in(data, size);
    memset(&g, 0, sizeof(g));
    g.info.xres = in.take<uint32_t>();
    g.info.yres = in.take<uint32_t>();
    g.info.xoffset = in.take<uint32_t>();
    g.info.yoffset = in.take<uint32_t>();
    g.info.bits_per_pixel = in.take<uint32_t>();
    const uint8_t flags = in.take<uint8_t>();
    g.failOpen = flags & 1;
    g.failIoctl = flags & 2;
    g.failMmap = flags & 4;
    g.fill = in.take<uint8_t>();
    const int32_t sampling = in.take<int32_t>();

    zelolun::setSysCallsForTesting(&kFake);
    {
        // The scope ends before the final check, because the destructor is what unmaps the memory
        // and closes the descriptor.
        zelolun::ScreenCapture capture;
        const zelolun::PixelImage image = capture.capture();
        if (image.pixels != nullptr) {
            const uint8_t* start = static_cast<const uint8_t*>(g.mapping);
            const uint64_t claimed = uint64_t{image.width} * image.height * image.bytesPerPixel;
            // The image must lie wholly inside the mapping, and may end exactly at its end. For
            // 4x4 at 32 bits with a y offset of 4, it starts at byte 64 and claims 64 of 128.
            if (image.pixels < start || image.pixels - start + claimed > g.mappingLength) abort();
        }
        const zelolun::PixPowerParams params = {sampling, 39.0, 845.0, 905.0, 1715.0, 116.0};
        // The estimate reads the pixels, so it runs while the capture still holds them. It also
        // runs when there is no image, and with a sampling value that may be zero or negative.
        if (!std::isfinite(zelolun::estimatePixPower(image, 255, params))) abort();
    }
    zelolun::setSysCallsForTesting(nullptr);
    if (g.openFds != 0 || g.mapping != nullptr) abort();
    return 0;
}
