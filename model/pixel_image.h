#ifndef ZELOLUN_MODEL_PIXEL_IMAGE_H
#define ZELOLUN_MODEL_PIXEL_IMAGE_H

#include <stdint.h>

namespace zelolun {

// A view of captured pixels, owned by whoever produced it. Pixels are packed rows of
// width × height pixels of bytesPerPixel bytes each:
//   4 and 3: red, green, blue in bytes 0, 1, 2 (byte 3 of a 4-byte pixel is not read);
//   2: RGB565 in a little-endian 16-bit word, red in the top five bits.
// The image has pixels exactly when `pixels` is not null.
struct PixelImage {
    const uint8_t* pixels;
    uint32_t width;
    uint32_t height;
    uint32_t bytesPerPixel;
};

inline PixelImage noPixels() {
    PixelImage image = {nullptr, 0, 0, 4};
    return image;
}

}  // namespace zelolun

#endif
