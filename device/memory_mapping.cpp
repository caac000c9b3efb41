/*
 * Makes and drops a single mapping through the replaceable call table.
 */
#include "device/memory_mapping.h"

#include <sys/mman.h>

namespace zelolun {

bool MemoryMapping::map(size_t length, int protection, int flags, int fd) {
    reset();
    void* const address = sysCalls().mmap(nullptr, length, protection, flags, fd, 0);
    // mmap reports failure as MAP_FAILED, not null; returning before the fields are set leaves the
    // object empty.
    if (address == MAP_FAILED) return false;
    address_ = address;
    length_ = length;
    return true;
}

void MemoryMapping::reset() {
    if (address_ != nullptr) {
        sysCalls().munmap(address_, length_);
        address_ = nullptr;
        length_ = 0;
    }
}

}  // namespace zelolun
