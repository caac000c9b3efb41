#pragma once

// A display panel simulated pixel by pixel, read through a noisy power monitor, and
// screens of mixed content to show it: what a calibration is checked against.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>

#include "tools/pixpower/input/rgba_image.h"

namespace pixpower {

// Power = base + backlight × l + l × Σ over the channels of weight × mean((v / 255)^gamma)
// over every pixel, with l = level / 255: each subpixel draws through the panel's gamma
// curve, and the light behind them follows the backlight (black draws base + backlight at
// full backlight, less below).
struct SimulatedPanel {
    std::string name;
    double base;
    double backlight;
    std::array<double, 3> weights;
    double gamma;
    // How the backlight's power and the subpixels' emission follow the level: l^exponent
    // (1: linearly, as the device's model assumes).
    double backlightExponent = 1;
    double emissionExponent = 1;

    double power(const RgbaImage& image, int level) const {
        std::array<double, 256> curve;
        for (int v = 0; v < 256; ++v) curve[v] = std::pow(v / 255.0, gamma);
        std::array<double, 3> sums = {0, 0, 0};
        for (size_t i = 0; i < image.rgba.size(); i += 4) {
            for (int c = 0; c < 3; ++c) sums[c] += curve[image.rgba[i + c]];
        }
        const double pixels = double(image.width) * image.height, l = level / 255.0;
        double content = 0;
        for (int c = 0; c < 3; ++c) content += weights[c] * sums[c] / pixels;
        return base + backlight * std::pow(l, backlightExponent) + std::pow(l, emissionExponent) * content;
    }
};

// An OLED-like panel whose subpixels carry most of the power, and a backlight-dominated LCD.
inline SimulatedPanel gammaPanel() { return {"gamma", 40, 160, {130, 170, 280}, 2.2}; }
inline SimulatedPanel backlightPanel() { return {"backlight", 30, 420, {25, 30, 40}, 2.2}; }

// An LCD whose backlight's power rises slower than the level, as real backlights' does.
inline SimulatedPanel curvedLcdPanel() { return {"curved-lcd", 35, 380, {20, 26, 34}, 2.2, 0.7, 1.0}; }

// A power monitor's reading: the truth with relative Gaussian noise.
class NoisyMonitor {
public:
    NoisyMonitor(double relative, uint32_t seed) : noise_(0.0, relative), random_(seed) {}
    double read(double truth) { return truth * (1 + noise_(random_)); }

private:
    std::normal_distribution<double> noise_;
    std::mt19937 random_;
};

// A screen of mixed content, different for each seed: a light or dark background, cards
// of colour, rows of text-like dashes, and now and then a photograph-like field of smooth
// colour, the mix of what phones show.
inline RgbaImage mixedScreen(uint32_t width, uint32_t height, uint32_t seed) {
    std::mt19937 random(seed * 2654435761u + 17);
    auto uniform = [&](int from, int to) { return std::uniform_int_distribution<int>(from, to)(random); };
    const bool dark = seed % 3 == 1;
    RgbaImage image;
    image.width = width;
    image.height = height;
    image.rgba.assign(size_t(width) * height * 4, 255);
    auto fill = [&](int x0, int y0, int x1, int y1, int r, int g, int b) {
        for (int y = std::max(0, y0); y < std::min<int>(height, y1); ++y) {
            for (int x = std::max(0, x0); x < std::min<int>(width, x1); ++x) {
                uint8_t* p = &image.rgba[(size_t(y) * width + x) * 4];
                p[0] = uint8_t(r), p[1] = uint8_t(g), p[2] = uint8_t(b);
            }
        }
    };
    const int bg = dark ? uniform(0, 40) : uniform(225, 255);
    fill(0, 0, width, height, bg, bg + (dark ? uniform(0, 8) : -uniform(0, 8)), bg + (dark ? uniform(0, 16) : -uniform(0, 12)));
    // A bar of the app's colour on top.
    fill(0, 0, width, int(height) / uniform(10, 16), uniform(0, 255), uniform(0, 255), uniform(0, 255));
    const int cards = uniform(0, 6);
    for (int i = 0; i < cards; ++i) {
        const int x = uniform(0, width - 1), y = uniform(0, height - 1);
        const int saturated = uniform(0, 2);
        int c[3] = {uniform(0, 255), uniform(0, 255), uniform(0, 255)};
        if (saturated == 0) c[uniform(0, 2)] = uniform(0, 40);
        fill(x, y, x + uniform(width / 8, width), y + uniform(height / 20, height / 3), c[0], c[1], c[2]);
    }
    if (uniform(0, 3) == 0) {  // a photograph: smooth colour over a band of the screen
        const int y0 = uniform(0, height / 2), y1 = y0 + uniform(height / 6, height / 2);
        const double phase[3] = {uniform(0, 628) / 100.0, uniform(0, 628) / 100.0, uniform(0, 628) / 100.0};
        const double mean[3] = {double(uniform(40, 200)), double(uniform(40, 200)), double(uniform(40, 200))};
        for (int y = y0; y < std::min<int>(height, y1); ++y) {
            for (uint32_t x = 0; x < width; ++x) {
                uint8_t* p = &image.rgba[(size_t(y) * width + x) * 4];
                for (int c = 0; c < 3; ++c) {
                    const double v = mean[c] + 55 * std::sin(x * 0.02 + y * 0.013 * (c + 1) + phase[c]);
                    p[c] = uint8_t(std::clamp(v, 0.0, 255.0));
                }
            }
        }
    }
    // Text: short dashes in rows, dark on light or light on dark.
    const int ink = dark ? uniform(180, 235) : uniform(20, 80);
    const int rows = uniform(4, 30);
    for (int row = 0; row < rows; ++row) {
        const int y = uniform(height / 10, height - 4);
        for (int x = uniform(4, 30); x < int(width) - 8;) {
            const int word = uniform(4, 24);
            fill(x, y, x + word, y + 3, ink, ink, ink);
            x += word + uniform(3, 8);
        }
    }
    return image;
}

}  // namespace pixpower
