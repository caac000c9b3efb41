/*
 * Move-only owner of a descriptor, with -1 standing for none; closing goes through the replaceable
 * call table.
 */
#ifndef ZELOLUN_DEVICE_UNIQUE_FD_H
#define ZELOLUN_DEVICE_UNIQUE_FD_H

#include "device/sys_calls.h"

namespace zelolun {

// Owns one file descriptor and closes it on every path.
class UniqueFd final {
public:
    UniqueFd() : fd_(-1) {}
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { reset(); }

    UniqueFd(UniqueFd&& other) : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) {
        // Moving an object onto itself keeps its descriptor: release() has already set fd_ to -1,
        // so reset() closes nothing and stores the number back.
        reset(other.release());
        return *this;
    }

    int get() const { return fd_; }
    bool ok() const { return fd_ >= 0; }

    // Gives up ownership without closing; from here the caller must close it.
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

    void reset(int fd = -1) {
        // Descriptor 0 is valid, so only negative values are skipped.
        if (fd_ >= 0) sysCalls().close(fd_);
        fd_ = fd;
    }

private:
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int fd_;
};

}  // namespace zelolun

#endif
