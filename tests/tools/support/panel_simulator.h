#pragma once

// A display panel simulated pixel by pixel, read through a noisy power monitor, and
// screens of mixed content to show it: what a calibration is checked against.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tools/pixpower/input/rgba_image.h"

namespace pixpower {

// Power = base + backlight × l^backlightExponent + l^emissionExponent × E, with l = level /
// 255 and E the frame's mean emission: each subpixel draws weight × (v / 255)^gamma through
// its channel's tone curve (steeper at low levels by `steepen` × (1 − l)), subpixels lit
// together in one pixel draw `overlap` × √(w₁w₂) × e₁e₂ less than their sum, and an IR drop
// takes `irDrop` × E / E_white off the frame's emission (brighter frames lose more). With
// one gamma, no overlap and no drop the panel adds up as the device's model assumes (but
// for the squaring of averages).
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
    std::array<double, 3> gammas = {0, 0, 0};  // per channel where set, else `gamma`
    double steepen = 0;
    double overlap = 0;
    double irDrop = 0;
    // Other forms, for panels the model was not written for: an sRGB-like tone curve (a
    // straight toe, then a power) raised to gamma / 2.2; subpixels lit together drawing
    // `minOverlap` × √(w₁w₂) × min(e₁, e₂) less; the frame's emission divided by
    // 1 + `sag` × E / E_white.
    bool srgbCurve = false;
    double minOverlap = 0;
    double sag = 0;
    // A local-dimming backlight: zones × 2·zones zones, each lit as its brightest subpixel
    // needs ((v / 255)^2.2, at least 5 %), the backlight's power their mean: content the
    // model cannot follow.
    uint32_t dimmingZones = 0;
    // Subpixels less efficient at higher current: each draws e × (1 + droop × e × l), so
    // that a channel's curve changes shape with the level; and a brightness table with a
    // kink: above `kink` (a fraction of the level) the emission follows l^kinkExponent.
    double droop = 0;
    double kink = 0, kinkExponent = 1;
    // A brightness limiter: the emission's power beyond `limit` grows by `limitSlope` of
    // what it would, so that bright frames at high levels meet a knee (0: no limit).
    double limit = 0, limitSlope = 1;

    double power(const RgbaImage& image, int level) const {
        const double l = level / 255.0;
        std::array<std::array<double, 256>, 3> curve;
        for (int c = 0; c < 3; ++c) {
            const double g = (gammas[c] > 0 ? gammas[c] : gamma) + steepen * (1 - l);
            for (int v = 0; v < 256; ++v) {
                const double u = v / 255.0;
                const double srgb = u <= 0.04045 ? u / 12.92 : std::pow((u + 0.055) / 1.055, 2.4);
                curve[c][v] = srgbCurve ? std::pow(srgb, g / 2.2) : std::pow(u, g);
                curve[c][v] *= 1 + droop * curve[c][v] * l;
            }
        }
        const double pair[3] = {std::sqrt(weights[0] * weights[1]), std::sqrt(weights[1] * weights[2]),
                                std::sqrt(weights[0] * weights[2])};
        // Through plain pointers: the sanitizers' builds are unoptimised, and this loop over
        // every pixel of hundreds of screens is most of their studies' time.
        double sum = 0;
        const double *red = curve[0].data(), *green = curve[1].data(), *blue = curve[2].data();
        const double w0 = weights[0], w1 = weights[1], w2 = weights[2];
        const uint8_t* pixel = image.rgba.data();
        const size_t bytes = image.rgba.size();
        for (size_t i = 0; i < bytes; i += 4) {
            const double r = red[pixel[i]], g = green[pixel[i + 1]], b = blue[pixel[i + 2]];
            sum += w0 * r + w1 * g + w2 * b;
            if (overlap != 0) sum -= overlap * (pair[0] * r * g + pair[1] * g * b + pair[2] * r * b);
            if (minOverlap != 0) sum -= minOverlap * (pair[0] * std::min(r, g) + pair[1] * std::min(g, b) + pair[2] * std::min(r, b));
        }
        const double pixels = double(image.width) * image.height;
        double emission = sum / pixels;
        const double white =
            weights[0] + weights[1] + weights[2] - (overlap + minOverlap) * (pair[0] + pair[1] + pair[2]);
        if (irDrop != 0) emission *= 1 - irDrop * emission / white;
        if (sag != 0) emission /= 1 + sag * emission / white;
        double scale = std::pow(l, emissionExponent);
        if (kink > 0 && l > kink) scale = std::pow(kink, emissionExponent) * std::pow(l / kink, kinkExponent);
        double emitted = scale * emission;
        if (limit > 0 && emitted > limit) emitted = limit + (emitted - limit) * limitSlope;
        return base + backlight * dimming(image) * std::pow(l, backlightExponent) + emitted;
    }

    // The share of the backlight a local-dimming panel lights for `image` (1 without zones).
    double dimming(const RgbaImage& image) const {
        if (dimmingZones == 0 || image.width == 0 || image.height == 0) return 1;
        const uint32_t across = dimmingZones, down = 2 * dimmingZones;
        std::vector<uint8_t> brightest(size_t{across} * down, 0);
        for (uint32_t y = 0; y < image.height; ++y) {
            for (uint32_t x = 0; x < image.width; ++x) {
                const uint8_t* p = &image.rgba[(size_t(y) * image.width + x) * 4];
                uint8_t& zone = brightest[size_t(y * down / image.height) * across + x * across / image.width];
                zone = std::max({zone, p[0], p[1], p[2]});
            }
        }
        double lit = 0;
        for (uint8_t v : brightest) lit += std::max(0.05, std::pow(v / 255.0, 2.2));
        return lit / double(brightest.size());
    }
};

// An OLED-like panel whose subpixels carry most of the power, and a backlight-dominated LCD.
inline SimulatedPanel gammaPanel() { return {"gamma", 40, 160, {130, 170, 280}, 2.2}; }
inline SimulatedPanel backlightPanel() { return {"backlight", 30, 420, {25, 30, 40}, 2.2}; }

// An OLED-like panel whose emission rises faster than the level, and an LCD whose
// backlight's power rises slower, as real panels' do.
inline SimulatedPanel curvedOledPanel() { return {"curved-oled", 45, 120, {140, 180, 300}, 2.2, 1.0, 1.35}; }
inline SimulatedPanel curvedLcdPanel() { return {"curved-lcd", 35, 380, {20, 26, 34}, 2.2, 0.7, 1.0}; }

// An OLED-like panel that does not add up: a tone curve of its own for each channel, steeper
// at low levels, subpixels lit together drawing less than their sum, and an IR drop.
inline SimulatedPanel nonAdditivePanel() {
    SimulatedPanel p{"non-additive", 50, 90, {160, 200, 330}, 2.2, 1.0, 1.25};
    p.gammas = {2.0, 2.3, 2.6};
    p.steepen = 0.4;
    p.overlap = 0.25;
    p.irDrop = 0.18;
    return p;
}

// An OLED of the kind phones have now: a tone curve for each channel, steeper at low
// levels, subpixels that lose efficiency with current, and a brightness table with a kink.
inline SimulatedPanel pentileOledPanel() {
    SimulatedPanel p{"pentile-oled", 42, 60, {150, 210, 360}, 2.2, 1.0, 1.2};
    p.gammas = {2.1, 2.3, 2.5};
    p.steepen = 0.6;
    p.droop = 0.35;
    p.kink = 0.55;
    p.kinkExponent = 1.6;
    return p;
}

// An OLED whose driver limits the brightness of bright frames: a knee in the frame's load at
// the high levels, none at the low ones, where even white stays below the limit.
inline SimulatedPanel limitedOledPanel() {
    SimulatedPanel p{"limited-oled", 40, 70, {140, 190, 330}, 2.2, 1.0, 1.25};
    p.gammas = {2.2, 2.3, 2.4};
    p.steepen = 0.3;
    p.limit = 280;
    p.limitSlope = 0.35;
    return p;
}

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
