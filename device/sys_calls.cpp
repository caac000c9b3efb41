/*
 * Sends the device readers' system calls through one atomic pointer to a function table, libc's
 * unless a test installs another.
 */
#include "device/sys_calls.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>

namespace zelolun {
namespace {

// libc's open and ioctl are variadic, so their addresses do not fit the table's fixed signatures.
int libcOpen(const char* path, int flags) { return ::open(path, flags); }
int libcIoctl(int fd, unsigned long request, void* argument) {
    return ::ioctl(fd, request, argument);
}

const SysCalls kLibc = {libcOpen, ::read, ::close, libcIoctl, ::mmap, ::munmap};

// Constant-initialised: no constructor runs at load.
std::atomic<const SysCalls*> gCalls(&kLibc);

}  // namespace

const SysCalls& sysCalls() { return *gCalls.load(std::memory_order_acquire); }

const SysCalls& libcSysCalls() { return kLibc; }

void setSysCallsForTesting(const SysCalls* calls) {
    // Pairs with the acquire load in sysCalls(): a thread that sees the new pointer also sees the
    // table filled in.
    gCalls.store(calls != nullptr ? calls : &kLibc, std::memory_order_release);
}

}  // namespace zelolun
