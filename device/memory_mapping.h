#ifndef ZELOLUN_DEVICE_MEMORY_MAPPING_H
#define ZELOLUN_DEVICE_MEMORY_MAPPING_H

#include <stddef.h>
#include <stdint.h>

#include "device/sys_calls.h"

namespace zelolun {

// Owns one mapping and unmaps it, with the length it was made with, on every path.
class MemoryMapping final {
public:
    MemoryMapping() : address_(nullptr), length_(0) {}
    ~MemoryMapping() { reset(); }

    // Maps `length` bytes of `fd` from offset 0; false (and nothing held) on failure.
    bool map(size_t length, int protection, int flags, int fd);

    void reset();

    const uint8_t* bytes() const { return static_cast<const uint8_t*>(address_); }
    size_t length() const { return length_; }
    bool mapped() const { return address_ != nullptr; }

private:
    MemoryMapping(const MemoryMapping&) = delete;
    MemoryMapping& operator=(const MemoryMapping&) = delete;

    void* address_;
    size_t length_;
};

}  // namespace zelolun

#endif
