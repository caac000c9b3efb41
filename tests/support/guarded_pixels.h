// Pixel buffers whose last byte sits right before an inaccessible page, so a read past
// the image faults at once instead of passing silently.
#pragma once

#include "model/pixel_image.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace zelolun::testing {

class GuardedPixels {
public:
    GuardedPixels(uint32_t width, uint32_t height, uint32_t bytesPerPixel)
        : width_(width), height_(height), bytesPerPixel_(bytesPerPixel) {
        size_ = static_cast<size_t>(width) * height * bytesPerPixel;
        const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        const size_t dataPages = (size_ + page - 1) / page;
        mappingLength_ = (dataPages + 1) * page;
        void* base = mmap(nullptr, mappingLength_, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (base == MAP_FAILED) abort();
        base_ = static_cast<uint8_t*>(base);
        if (mprotect(base_ + dataPages * page, page, PROT_NONE) != 0) abort();
        data_ = base_ + dataPages * page - size_;
    }
    ~GuardedPixels() { munmap(base_, mappingLength_); }
    GuardedPixels(const GuardedPixels&) = delete;
    GuardedPixels& operator=(const GuardedPixels&) = delete;

    uint8_t* data() { return data_; }
    size_t size() const { return size_; }
    size_t pixelCount() const { return static_cast<size_t>(width_) * height_; }

    uint8_t* pixel(size_t index) { return data_ + index * bytesPerPixel_; }

    // Writes one pixel's bytes: the first bytesPerPixel bytes of `bytes`.
    void set(size_t index, const uint8_t* bytes) { memcpy(pixel(index), bytes, bytesPerPixel_); }

    void fill(const uint8_t* bytes) {
        for (size_t i = 0; i < pixelCount(); ++i) set(i, bytes);
    }

    PixelImage image() const { return PixelImage{data_, width_, height_, bytesPerPixel_}; }

private:
    uint32_t width_;
    uint32_t height_;
    uint32_t bytesPerPixel_;
    size_t size_ = 0;
    size_t mappingLength_ = 0;
    uint8_t* base_ = nullptr;
    uint8_t* data_ = nullptr;
};

// A 4-byte pixel with the given channels (the fourth byte is never read).
struct Rgb {
    uint8_t bytes[4];
    Rgb(uint8_t r, uint8_t g, uint8_t b) : bytes{r, g, b, 0xff} {}
};

}  // namespace zelolun::testing
