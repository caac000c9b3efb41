/*
 * Draws a made-up social feed from sizes, a scroll offset and seeds, so the same arguments give
 * the same pixels. feedPictures paints the photographs once, and feedScreen copies them into the
 * posts of each screen it draws. What looks random comes from latticeValue, a hash without state:
 * smoothNoise blends it into the photographs, and textLine takes word lengths and letter shapes
 * from it. Posts are drawn first and the bars over them last.
 */
#include "tools/samples/feed_screen.h"

#include <algorithm>
#include <cmath>

#include "tools/pixpower/calibration/app_screen.h"
#include "tools/pixpower/calibration/canvas.h"

namespace pixpower {
namespace {

// A repeatable value in [0, 1) for a lattice point.
double latticeValue(int64_t x, int64_t y, uint32_t seed) {
    // The products are unsigned, so a large or negative coordinate wraps round instead of
    // overflowing. The shifts and the multiplication below carry high bits into low ones, so that
    // neighbouring points get unrelated values.
    uint64_t h = static_cast<uint64_t>(x) * 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(y) * 0xC2B2AE3D27D4EB4Full ^
                 uint64_t{seed} * 0x165667B19E3779F9ull;
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 32;
    // Keeps the top 53 bits, which a double holds exactly, and divides by 2^53, so the result
    // stays below 1.
    return static_cast<double>(h >> 11) / 9007199254740992.0;
}

// Smooth noise with cells of `cell` pixels.
double smoothNoise(double x, double y, double cell, uint32_t seed) {
    const double fx = x / cell, fy = y / cell;
    // floor, not a plain cast, which would round towards zero and make the cells on either side of
    // 0 share an index.
    const int64_t ix = static_cast<int64_t>(std::floor(fx)), iy = static_cast<int64_t>(std::floor(fy));
    const double tx = fx - ix, ty = fy - iy;
    // Eases the blend: the slope is 0 at both ends of a cell, so no creases show at the borders. A
    // tx of 0.25 gives 0.15625.
    const double sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
    const double top = latticeValue(ix, iy, seed) * (1 - sx) + latticeValue(ix + 1, iy, seed) * sx;
    const double bottom = latticeValue(ix, iy + 1, seed) * (1 - sx) + latticeValue(ix + 1, iy + 1, seed) * sx;
    return top * (1 - sy) + bottom * sy;
}

// Clamps before the cast: 260 becomes 255, where the cast alone would wrap it to 4.
uint8_t toByte(double v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 255.0))); }

RgbaImage photograph(uint32_t width, uint32_t height, uint32_t seed) {
    RgbaImage image;
    image.width = width;
    image.height = height;
    image.rgba.resize(size_t{width} * height * 4);
    // A palette: sky above the horizon, land below, in hues that differ from photo to photo.
    const double hue = latticeValue(seed, 1, 7) * 6.283;
    // Each channel swings around its own middle at its own phase; the sky's red, for one, runs
    // from 30 to 210.
    const Colour sky{toByte(120 + 90 * std::cos(hue)), toByte(150 + 60 * std::cos(hue + 2)), toByte(200 + 50 * std::cos(hue + 4))};
    const Colour land{toByte(90 + 70 * std::cos(hue + 3)), toByte(100 + 60 * std::cos(hue + 1)), toByte(60 + 40 * std::cos(hue + 5))};
    // Between 0.3 and 0.6 of the height: row 270 to 540 in a photograph 900 high.
    const double horizon = height * (0.3 + 0.3 * latticeValue(seed, 2, 7));
    const double cells[] = {std::max(8.0, width / 6.0), 64, 24, 8, 3};
    // The weights add up to 1, which keeps n between 0 and 1; the broadest cells count most.
    const double weights[] = {0.4, 0.22, 0.15, 0.13, 0.1};
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            double n = 0;
            // Each octave has a seed of its own: photograph 1 uses 16 to 20, photograph 2 uses 32
            // to 36.
            for (int o = 0; o < 5; ++o) n += weights[o] * smoothNoise(x, y, cells[o], seed * 16 + o);
            // With y fixed at 0 the noise depends on the column alone, so the horizon wanders up
            // to 40 pixels up or down.
            const double edge = horizon + 80 * (smoothNoise(x, 0, 120, seed + 99) - 0.5);
            const bool below = y > edge;
            const Colour base = below ? land : sky;
            const double light = (below ? 0.5 + 1.0 * n : 0.8 + 0.4 * n) * (1.0 - 0.25 * y / height);
            // A camera's grain: a few levels of noise on every pixel.
            const double grain = 14 * (latticeValue(x, y, seed + 1000) - 0.5);
            uint8_t* p = &image.rgba[(size_t{y} * width + x) * 4];
            // The grain is at most 7 levels either way and equal in the three channels. Land can
            // be lit up to 1.5 times its colour, so the sum may pass 255 and relies on the clamp
            // in toByte.
            p[0] = toByte(base.r * light + grain);
            p[1] = toByte(base.g * light + grain);
            p[2] = toByte(base.b * light + grain);
            p[3] = 255;
        }
    }
    return image;
}

// A line of small text: words of glyph-like strokes (a stem, bars at the top, middle or
// foot) in cells of 16 × 26 pixels, as far as `right`.
void textLine(Canvas& c, int64_t left, int64_t top, int64_t right, uint32_t seed, Colour ink) {
    int64_t x = left;
    for (uint32_t word = 0;; ++word) {
        const int letters = 2 + static_cast<int>(latticeValue(seed, word, 3) * 8);
        // A word that does not fit ends the line whole, and one too long for the space leaves it
        // empty. Letters number 2 to 9, so a word takes 32 to 144 pixels.
        if (x + letters * 16 > right) break;
        for (int l = 0; l < letters; ++l, x += 16) {
            // One byte describes a letter: the low three bits shift the stem by 0 to 7 pixels, the
            // next makes it tall, and the upper four each switch on a stroke.
            const uint32_t shape = static_cast<uint32_t>(latticeValue(seed * 31 + word, l, 5) * 256);
            const int64_t stem = x + 2 + (shape & 7);
            c.fill(stem, top + ((shape & 8) ? 0 : 8), stem + 3, top + 26, ink);
            if (shape & 16) c.fill(x + 2, top + 8, x + 13, top + 11, ink);
            if (shape & 32) c.fill(x + 2, top + 16, x + 13, top + 19, ink);
            if (shape & 64) c.fill(x + 2, top + 23, x + 13, top + 26, ink);
            if (shape & 128) c.fill(x + 11, top + 8, x + 14, top + 26, ink);
        }
        x += 12;
    }
}

}  // namespace

FeedPictures feedPictures(uint32_t width, int count) {
    FeedPictures pictures;
    pictures.width = width;
    for (int i = 0; i < count; ++i) pictures.photos.push_back(photograph(width, width * 5 / 6, static_cast<uint32_t>(i)));
    return pictures;
}

RgbaImage feedScreen(const FeedPictures& pictures, uint32_t width, uint32_t height, uint32_t scroll) {
    const AppTheme t = lightAppTheme();
    RgbaImage image = uniformScreen(width, height, Colour{255, 255, 255});
    Canvas c(image);
    const int64_t w = width, h = height;
    const int64_t photoHeight = pictures.photos.empty() ? 0 : pictures.photos[0].height;
    // 140 pixels above the photograph for avatar and names, 280 below for text, icons and the
    // dividing strip. At a width of 1080 a post is 900 + 420 = 1320 high.
    const int64_t postHeight = photoHeight + 420;
    c.clip(200, h - 132);
    // Starts at the post the scroll offset falls in and stops at the foot of the screen. With
    // posts of 1320 and a scroll of 3000, the first is post 2, its top at 200 + 2640 - 3000 =
    // -160.
    for (int64_t post = scroll / postHeight; 200 + post * postHeight - int64_t{scroll} < h; ++post) {
        const int64_t top = 200 + post * postHeight - scroll;
        // Seeded by the post's number, not its place on the screen, so a post keeps its look while
        // it scrolls.
        const uint32_t seed = static_cast<uint32_t>(post);
        c.disc(80, top + 70, 44, Colour{toByte(80 + 150 * latticeValue(seed, 0, 9)), 120, toByte(200 - 100 * latticeValue(seed, 1, 9))});
        // A post's text uses seeds 7 × seed + 1 to + 6, so it shares none with the next post.
        textLine(c, 150, top + 38, std::min<int64_t>(w - 48, 150 + 360), seed * 7 + 1, t.text);
        textLine(c, 150, top + 78, std::min<int64_t>(w - 48, 150 + 200), seed * 7 + 2, t.faint);
        if (!pictures.photos.empty()) c.copy(pictures.photos[size_t(post) % pictures.photos.size()], 0, top + 140);
        for (int line = 0; line < 4; ++line) {
            textLine(c, 48, top + 140 + photoHeight + 30 + 40 * line, w - 48 - (line == 3 ? w / 3 : 0), seed * 7 + 3 + line, t.text);
        }
        for (int icon = 0; icon < 3; ++icon) c.disc(80 + 120 * icon, top + postHeight - 60, 22, t.faint);
        c.fill(0, top + postHeight - 8, w, top + postHeight, Colour{235, 235, 235});
    }
    // The bars lie outside rows 200 to h - 132, so the clip is widened before they are drawn.
    c.clip(0, h);
    c.fill(0, 0, w, 72, t.bars);
    c.fill(0, 72, w, 200, Colour{255, 255, 255});
    textLine(c, 48, 120, 48 + 200, 4242, t.text);
    c.fill(0, 198, w, 200, Colour{220, 220, 220});
    c.fill(0, h - 132, w, h, Colour{248, 248, 248});
    // Centres at odd tenths of the width: 108, 324, 540, 756 and 972 for 1080.
    for (int icon = 0; icon < 5; ++icon) c.disc(w * (2 * icon + 1) / 10, h - 66, 26, t.faint);
    return image;
}

}  // namespace pixpower
