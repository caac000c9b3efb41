// A query on the framebuffer route allocates nothing: every allocation in this process
// is counted while queries run. The seam here leads the fixed paths to files with
// precomputed names, so it allocates nothing of its own either.
#include <fcntl.h>
#include <linux/fb.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "device/sys_calls.h"
#include "model/pix_power_params.h"
#include "query/pix_power_query.h"
#include "tests/support/log_capture.h"

// The replacements below pair new with free on purpose: both sides are ours.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace {

std::atomic<long> gAllocations{0};

}  // namespace

// C++ allocations everywhere; malloc itself where no sanitizer owns it.
void* operator new(size_t size) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void* operator new[](size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__) && defined(__GLIBC__)
extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);
extern "C" void* malloc(size_t size) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}
extern "C" void* calloc(size_t n, size_t size) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(n, size);
}
extern "C" void* realloc(void* p, size_t size) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, size);
}
#define ZELOLUN_COUNTS_MALLOC 1
#endif

namespace zelolun {
namespace {

char gFramebufferPath[256];
char gBacklightPath[256];
fb_var_screeninfo gInfo;

int redirectOpen(const char* path, int flags) {
    if (strcmp(path, "/dev/graphics/fb0") == 0) return ::open(gFramebufferPath, flags);
    if (strcmp(path, "/sys/class/leds/lcd-backlight/brightness") == 0) return ::open(gBacklightPath, flags);
    errno = ENOENT;
    return -1;
}
int screenInfoIoctl(int, unsigned long request, void* argument) {
    if (request != FBIOGET_VSCREENINFO) return -1;
    memcpy(argument, &gInfo, sizeof(gInfo));
    return 0;
}

TEST(PixPowerQueryAllocation, FramebufferRouteAllocatesNothing) {
    // The test's temporary directory, as TMPDIR says where it is set.
    const char* tmpdir = getenv("TMPDIR");
    const char* dir = tmpdir != nullptr && tmpdir[0] != '\0' ? tmpdir : "/tmp";
    snprintf(gFramebufferPath, sizeof(gFramebufferPath), "%s/zelolun-alloc-fb-%d", dir, getpid());
    snprintf(gBacklightPath, sizeof(gBacklightPath), "%s/zelolun-alloc-bl-%d", dir, getpid());
    {
        std::vector<uint8_t> white(1080 * 2340 * 4, 0xff);
        FILE* fb = fopen(gFramebufferPath, "wb");
        ASSERT_NE(fb, nullptr);
        fwrite(white.data(), 1, white.size(), fb);
        fclose(fb);
        FILE* bl = fopen(gBacklightPath, "w");
        ASSERT_NE(bl, nullptr);
        fputs("255\n", bl);
        fclose(bl);
    }
    ASSERT_GT(gAllocations.load(), 0) << "the counter sees the fixture's own buffer";
    memset(&gInfo, 0, sizeof(gInfo));
    gInfo.xres = 1080;
    gInfo.yres = 2340;
    gInfo.bits_per_pixel = 32;

    const SysCalls& libc = libcSysCalls();
    const SysCalls redirected = {redirectOpen, libc.read, libc.close, screenInfoIoctl, libc.mmap, libc.munmap};
    setSysCallsForTesting(&redirected);
    {
        testing::LogCapture quiet;
        setPixPowerParams(800, 39, 500, 40, 200, 220, 330);
    }
    ASSERT_EQ(getPixPower(), 499.0);  // warm: anything lazily set up happens here

    const long before = gAllocations.load();
    double total = 0;
    for (int i = 0; i < 100; ++i) total += getPixPower();
    const long allocations = gAllocations.load() - before;
    setSysCallsForTesting(nullptr);
    unlink(gFramebufferPath);
    unlink(gBacklightPath);

    EXPECT_EQ(total, 49900.0);
    EXPECT_EQ(allocations, 0);
#ifndef ZELOLUN_COUNTS_MALLOC
    RecordProperty("note", "sanitizer build: only C++ allocations are counted");
#endif
}

}  // namespace
}  // namespace zelolun
