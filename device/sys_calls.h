#ifndef ZELOLUN_DEVICE_SYS_CALLS_H
#define ZELOLUN_DEVICE_SYS_CALLS_H

#include <stddef.h>
#include <sys/types.h>

namespace zelolun {

// The operating-system calls the device readers make. Production always uses libc's;
// tests swap the table to inject failures and to count descriptors and mappings.
struct SysCalls {
    int (*open)(const char* path, int flags);
    ssize_t (*read)(int fd, void* buffer, size_t count);
    int (*close)(int fd);
    int (*ioctl)(int fd, unsigned long request, void* argument);
    void* (*mmap)(void* address, size_t length, int protection, int flags, int fd, off_t offset);
    int (*munmap)(void* address, size_t length);
};

const SysCalls& sysCalls();
const SysCalls& libcSysCalls();

// For tests: installs `calls` (null puts libc's back). Not for use while a query runs.
void setSysCallsForTesting(const SysCalls* calls);

}  // namespace zelolun

#endif
