/*
 * Paints rectangles, pictures and discs straight into the bytes of an image it borrows. Each
 * drawing call cuts its shape to the image's width and to the current band of rows, so shapes may
 * lie partly or wholly outside. The pixel writer checks nothing itself and relies on the loops for
 * that.
 */
#pragma once

#include <algorithm>
#include <cstdint>

#include "tools/pixpower/input/rgba_image.h"

namespace pixpower {

struct Colour {
    uint8_t r, g, b;
};

// Draws into an image, clipped to a band of rows.
class Canvas {
public:
    explicit Canvas(RgbaImage& image) : image_(image), clipTop_(0), clipBottom_(image.height) {}

    // Replaces the band rather than narrowing the former one. `bottom` is exclusive, and holding
    // both ends to the image keeps every row drawn later within the pixel buffer.
    void clip(int64_t top, int64_t bottom) {
        clipTop_ = std::max<int64_t>(0, top);
        clipBottom_ = std::min<int64_t>(image_.height, bottom);
    }

    // x1 and y1 are exclusive, so a rectangle with x1 <= x0 paints nothing.
    void fill(int64_t x0, int64_t y0, int64_t x1, int64_t y1, Colour c) {
        for (int64_t y = std::max(y0, clipTop_); y < std::min(y1, clipBottom_); ++y) {
            for (int64_t x = std::max<int64_t>(x0, 0); x < std::min<int64_t>(x1, image_.width); ++x) set(x, y, c);
        }
    }

    // `picture` with its top-left corner at (x0, y0).
    void copy(const RgbaImage& picture, int64_t x0, int64_t y0) {
        for (int64_t y = std::max(y0, clipTop_); y < std::min<int64_t>(y0 + picture.height, clipBottom_); ++y) {
            const int64_t from = std::max<int64_t>(x0, 0), to = std::min<int64_t>(x0 + picture.width, image_.width);
            // Off to one side of the image `to - from` is zero or negative, and a negative width
            // would become a huge size_t below.
            if (to <= from) continue;
            // What is cut off on the left or above is skipped in the source too: at x0 = -3 each
            // row starts from the picture's fourth pixel. Alpha is copied as it is, where the
            // other shapes write 255.
            const uint8_t* source = &picture.rgba[(static_cast<size_t>(y - y0) * picture.width + size_t(from - x0)) * 4];
            std::copy(source, source + size_t(to - from) * 4,
                      &image_.rgba[(static_cast<size_t>(y) * image_.width + size_t(from)) * 4]);
        }
    }

    // The rim counts as inside, so a disc is 2 * radius + 1 pixels across and radius 0 paints one
    // pixel.
    void disc(int64_t cx, int64_t cy, int64_t radius, Colour c) {
        for (int64_t y = std::max(cy - radius, clipTop_); y <= cy + radius && y < clipBottom_; ++y) {
            for (int64_t x = std::max<int64_t>(cx - radius, 0); x <= cx + radius && x < image_.width; ++x) {
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius) set(x, y, c);
            }
        }
    }

private:
    void set(int64_t x, int64_t y, Colour c) {
        uint8_t* p = &image_.rgba[(static_cast<size_t>(y) * image_.width + static_cast<size_t>(x)) * 4];
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
        p[3] = 255;
    }

    // Held by reference, so the image must outlive the canvas.
    RgbaImage& image_;
    int64_t clipTop_, clipBottom_;
};

}  // namespace pixpower
