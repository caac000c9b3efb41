/*
 * Draws synthetic phone screens into RGBA images. uniformScreen sizes and fills an image, and
 * appScreen paints over one in a fixed order, so later shapes cover earlier ones. Positions are
 * pixel counts from an edge and do not scale with the screen.
 */
#include "tools/pixpower/calibration/app_screen.h"

#include "tools/pixpower/calibration/canvas.h"

namespace pixpower {

AppTheme lightAppTheme() {
    return AppTheme{{250, 250, 250}, {25, 118, 210}, {33, 150, 243}, {33, 33, 33}, {189, 189, 189}};
}

AppTheme darkAppTheme() {
    return AppTheme{{18, 18, 18}, {0, 0, 0}, {38, 50, 56}, {224, 224, 224}, {80, 80, 80}};
}

RgbaImage uniformScreen(uint32_t width, uint32_t height, Colour colour) {
    RgbaImage image;
    image.width = width;
    image.height = height;
    // Widening first keeps the product from wrapping at 32 bits.
    image.rgba.resize(size_t{width} * height * 4);
    Canvas(image).fill(0, 0, width, height, colour);
    return image;
}

RgbaImage appScreen(uint32_t width, uint32_t height, const AppTheme& t, uint32_t scroll) {
    RgbaImage image = uniformScreen(width, height, t.background);
    Canvas c(image);
    const int64_t w = width, h = height;
    c.fill(0, 0, w, 72, t.bars);
    c.fill(0, 72, w, 240, t.accent);
    c.fill(48, 130, 420, 182, Colour{255, 255, 255});
    // The list scrolls between the app bar and the navigation bar.
    c.clip(240, h - 132);
    const int64_t rowHeight = 210;
    // A scroll of 500 starts at row 2, whose top is 280 + 420 - 500 = 200; the clip hides what
    // lies above 240.
    for (int64_t row = scroll / rowHeight; 280 + row * rowHeight - int64_t{scroll} < h; ++row) {
        const int64_t top = 280 + row * rowHeight - scroll;
        c.disc(110, top + 80, 56, t.faint);
        c.fill(210, top + 40, 210 + 560 - (row * 37) % 200, top + 76, t.text);
        c.fill(210, top + 100, 210 + 380 + (row * 53) % 240, top + 128, t.faint);
        c.fill(48, top + 200, w - 48, top + 202, t.faint);
    }
    // Lifts the list's limits, since the navigation bar lies wholly outside them.
    c.clip(0, h);
    c.disc(w - 150, h - 330, 84, t.accent);
    c.fill(w - 180, h - 336, w - 120, h - 324, Colour{255, 255, 255});
    c.fill(w - 156, h - 360, w - 144, h - 300, Colour{255, 255, 255});
    c.fill(0, h - 132, w, h, t.bars);
    return image;
}

}  // namespace pixpower
