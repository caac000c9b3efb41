#pragma once

#include <unistd.h>

namespace pixpower {

// A descriptor the tool opened, closed on every path; release() hands it over to a close
// whose result the caller checks (a write's last error may show only there).
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}

    int get() const { return fd_; }
    // Takes `fd` in place of the one held, which is closed.
    void reset(int fd) {
        if (fd_ >= 0) close(fd_);
        fd_ = fd;
    }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

}  // namespace pixpower
