// The backlight reader over any text of up to four bytes and any failure: the level is
// the low 8 bits of what atoi makes of the text (20 when unreadable), and the file is
// always closed.
#include <fcntl.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "device/backlight_level.h"
#include "device/sys_calls.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

const int kBacklightFd = 1001;

// What the fake calls should do and what they have seen. The text pointer refers to the fuzzer's
// own input and is valid for one run only.
struct State {
    bool failOpen, failRead, interrupted;
    int openFds;
    const uint8_t* text;
    size_t textSize;
} g;

int fakeOpen(const char*, int flags) {
    if (flags & (O_WRONLY | O_RDWR)) abort();
    if (g.failOpen) {
        errno = EACCES;
        return -1;
    }
    ++g.openFds;
    return kBacklightFd;
}
ssize_t fakeRead(int fd, void* buffer, size_t count) {
    if (fd != kBacklightFd || count > 4) abort();
    // Reports EINTR once and then lets the next read go on. The expected level ignores this flag,
    // so the reader has to retry; with failRead also set, the retry meets EIO.
    if (g.interrupted) {
        g.interrupted = false;
        errno = EINTR;
        return -1;
    }
    if (g.failRead) {
        errno = EIO;
        return -1;
    }
    const size_t n = g.textSize < count ? g.textSize : count;
    memcpy(buffer, g.text, n);
    return static_cast<ssize_t>(n);
}
int fakeClose(int fd) {
    if (fd != kBacklightFd) abort();
    --g.openFds;
    return 0;
}
// Reading the level needs only open, read and close, so reaching any of these three ends the run.
int fakeIoctl(int, unsigned long, void*) { abort(); }
void* fakeMmap(void*, size_t, int, int, int, off_t) { abort(); }
int fakeMunmap(void*, size_t) { abort(); }

const zelolun::SysCalls kFake = {fakeOpen, fakeRead, fakeClose, fakeIoctl, fakeMmap, fakeMunmap};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zelolun::fuzz::FuzzInput in(data, size);
    const uint8_t flags = in.take<uint8_t>();
    // The fuzzer calls this function many times in one process, so the state must start from zero
    // each time.
    memset(&g, 0, sizeof(g));
    g.failOpen = flags & 1;
    g.failRead = flags & 2;
    g.interrupted = flags & 4;
    g.text = in.rest();
    g.textSize = in.restSize() > 4 ? 4 : in.restSize();

    zelolun::setSysCallsForTesting(&kFake);
    const uint8_t level = zelolun::readBacklightLevel();
    zelolun::setSysCallsForTesting(nullptr);

    uint8_t expected = 20;
    if (!g.failOpen && !g.failRead) {
        // Four bytes of text plus a terminator for strtol. Four characters stay within -999 to
        // 9999, so the conversion cannot overflow; "-1" gives 0xff, which is 255.
        char text[5] = {0};
        memcpy(text, g.text, g.textSize);
        expected = static_cast<uint8_t>(strtol(text, nullptr, 10) & 0xff);
    }
    if (level != expected || g.openFds != 0) abort();
    return 0;
}
