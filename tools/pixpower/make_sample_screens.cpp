// Writes the sample screens scripts/run estimates: the five calibration colours and a
// light and a dark screen of a typical list app, all 1080 × 2340.
#include <cstdio>
#include <string>

#include "tools/pixpower/png_codec.h"

namespace {

struct Colour {
    uint8_t r, g, b;
};

class Canvas {
public:
    Canvas(uint32_t width, uint32_t height, Colour background) {
        image_.width = width;
        image_.height = height;
        image_.rgba.resize(size_t{width} * height * 4);
        fill(0, 0, width, height, background);
    }

    void fill(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, Colour c) {
        for (uint32_t y = y0; y < y1 && y < image_.height; ++y) {
            for (uint32_t x = x0; x < x1 && x < image_.width; ++x) set(x, y, c);
        }
    }

    void disc(int cx, int cy, int radius, Colour c) {
        for (int y = cy - radius; y <= cy + radius; ++y) {
            for (int x = cx - radius; x <= cx + radius; ++x) {
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius && x >= 0 &&
                    y >= 0 && x < static_cast<int>(image_.width) && y < static_cast<int>(image_.height)) {
                    set(static_cast<uint32_t>(x), static_cast<uint32_t>(y), c);
                }
            }
        }
    }

    const pixpower::RgbaImage& image() const { return image_; }

private:
    void set(uint32_t x, uint32_t y, Colour c) {
        uint8_t* p = &image_.rgba[(size_t{y} * image_.width + x) * 4];
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
        p[3] = 255;
    }

    pixpower::RgbaImage image_;
};

const uint32_t kWidth = 1080;
const uint32_t kHeight = 2340;

// Status bar, app bar, a list of rows with an avatar and two lines of text, a floating
// action button and the navigation bar.
Canvas appScreen(Colour background, Colour bars, Colour accent, Colour text, Colour faint) {
    Canvas c(kWidth, kHeight, background);
    c.fill(0, 0, kWidth, 72, bars);
    c.fill(0, 72, kWidth, 240, accent);
    c.fill(48, 130, 420, 182, Colour{255, 255, 255});
    for (uint32_t row = 0; row < 9; ++row) {
        const uint32_t top = 280 + row * 210;
        c.disc(110, static_cast<int>(top + 80), 56, faint);
        c.fill(210, top + 40, 210 + 560 - (row * 37) % 200, top + 76, text);
        c.fill(210, top + 100, 210 + 380 + (row * 53) % 240, top + 128, faint);
        c.fill(48, top + 200, kWidth - 48, top + 202, faint);
    }
    c.disc(kWidth - 150, kHeight - 330, 84, accent);
    c.fill(kWidth - 180, kHeight - 336, kWidth - 120, kHeight - 324, Colour{255, 255, 255});
    c.fill(kWidth - 156, kHeight - 360, kWidth - 144, kHeight - 300, Colour{255, 255, 255});
    c.fill(0, kHeight - 132, kWidth, kHeight, bars);
    return c;
}

bool write(const std::string& directory, const std::string& name, const Canvas& canvas) {
    std::string error;
    if (!pixpower::writePng(directory + "/" + name, canvas.image(), &error)) {
        fprintf(stderr, "make_sample_screens: %s/%s: %s\n", directory.c_str(), name.c_str(), error.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: make_sample_screens DIRECTORY\n");
        return 2;
    }
    const std::string dir = argv[1];
    bool ok = write(dir, "white.png", Canvas(kWidth, kHeight, {255, 255, 255}));
    ok = write(dir, "black.png", Canvas(kWidth, kHeight, {0, 0, 0})) && ok;
    ok = write(dir, "red.png", Canvas(kWidth, kHeight, {255, 0, 0})) && ok;
    ok = write(dir, "green.png", Canvas(kWidth, kHeight, {0, 255, 0})) && ok;
    ok = write(dir, "blue.png", Canvas(kWidth, kHeight, {0, 0, 255})) && ok;
    ok = write(dir, "light-app.png",
               appScreen({250, 250, 250}, {25, 118, 210}, {33, 150, 243}, {33, 33, 33}, {189, 189, 189})) && ok;
    ok = write(dir, "dark-app.png",
               appScreen({18, 18, 18}, {0, 0, 0}, {38, 50, 56}, {224, 224, 224}, {80, 80, 80})) && ok;
    return ok ? 0 : 1;
}
