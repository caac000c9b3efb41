#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/pixel_image.h"

namespace pixpower {

// A decoded image: 8-bit RGBA, rows packed, as the device's screenshots are laid out.
struct RgbaImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgba;

    zelolun::PixelImage view() const {
        return zelolun::PixelImage{rgba.empty() ? nullptr : rgba.data(), width, height, 4};
    }
};

// One pixel's colour, as a converter or a sample hands it over.
struct Rgb8 {
    uint8_t r, g, b;
};

// Larger images are refused before anything is allocated for them.
constexpr uint64_t kMaxPixels = uint64_t{1} << 26;
// And no side longer than this (a PNG's row buffers follow its width).
constexpr uint32_t kMaxPngSide = 1u << 16;


}  // namespace pixpower
