#include "tools/pixpower/panel/panel_frame.h"

#include <cmath>
#include <cstring>
#include <string>

#include "tools/pixpower/base/failure.h"
#include "tools/pixpower/estimate/frame_estimate.h"
#include "tools/pixpower/convert/yuv420_arithmetic.h"
#include "tools/pixpower/convert/yuv420_check.h"

namespace pixpower {
namespace {

// A 4:2:0 frame's rows converted one at a time.
class Yuv420Rows : public PanelModel::Rows {
public:
    Yuv420Rows(const AVFrame& frame, const Yuv420Coefficients& c) : frame_(frame), c_(c), rgba_(size_t(frame.width) * 4 + 8) {
        for (int v = 0; v < 256; ++v) luma_[v] = lumaTerm(c, static_cast<uint8_t>(v));
    }

    bool sameAsAbove(uint32_t y) override {
        if (y == 0) return false;
        const size_t width = size_t(frame_.width), chroma = (width + 1) / 2;
        if (memcmp(plane(0, y), plane(0, y - 1), width) != 0) return false;
        if (y % 2 == 1) return true;  // the same chroma row
        return memcmp(plane(1, y / 2), plane(1, y / 2 - 1), chroma) == 0 && memcmp(plane(2, y / 2), plane(2, y / 2 - 1), chroma) == 0;
    }

    // yuvToRgb's arithmetic, each chroma pair's terms once for the two pixels that share it.
    const uint8_t* row(uint32_t y) override {
        const uint8_t *luma = plane(0, y), *u = plane(1, y / 2), *v = plane(2, y / 2);
        const int width = frame_.width;
        uint8_t* out = rgba_.data();
        for (int x = 0; x < width; x += 2) {
            const ChromaPairTerms terms = chromaPairTerms(c_, u[x >> 1], v[x >> 1]);
            for (int k = x; k < x + 2 && k < width; ++k) {
                const Rgb8 pixel = rgbOfTerms(luma_[luma[k]], terms);
                uint8_t* p = out + size_t(k) * 4;
                p[0] = pixel.r, p[1] = pixel.g, p[2] = pixel.b, p[3] = 255;
            }
        }
        return out;
    }

    // The row's sums straight from its planes, in the partial sums rowSum() takes over
    // row(y): sixteen (or four) pixels whose luma and chroma are the ones before them add
    // that power to each partial sum four times (or once), a pixel whose samples were met
    // earlier in the frame takes its powers from the memo, and only the others are
    // converted. A row of many pixels unlike their neighbour is looked up in `known` on the
    // way.
    bool rowSums(uint32_t y, const PanelModel& model, const std::vector<size_t>& used, std::vector<double>* sums,
                 Known* known) override {
        const uint8_t *luma = plane(0, y), *u = plane(1, y / 2), *v = plane(2, y / 2);
        const int width = frame_.width;
        const size_t levels = used.size();
        if (levels > 2) return false;
        if (used != memoLevels_) {
            memo_.assign(kMemoSize, Memo{kEmpty, {0, 0}});
            memoLevels_ = used;
        }
        // Each level's four partial sums, by the pixel's place mod 4, in registers.
        double a0 = 0, b0 = 0, c0 = 0, d0 = 0, a1 = 0, b1 = 0, c1 = 0, d1 = 0;
        double p0 = 0, p1 = 0;  // the powers of the pixel before
        uint32_t looked = 0;
        auto powersAt = [&](int x) {
            const uint32_t samples = uint32_t(luma[x]) << 16 | uint32_t(u[x >> 1]) << 8 | v[x >> 1];
            Memo& memo = memo_[(samples * 2654435761u) >> (32 - kMemoBits)];
            if (memo.samples != samples) {
                const Rgb8 pixel = rgbOfTerms(luma_[luma[x]], chromaPairTerms(c_, u[x >> 1], v[x >> 1]));
                memo.samples = samples;
                for (size_t k = 0; k < levels; ++k) memo.power[k] = model.pixelPower(used[k], pixel.r, pixel.g, pixel.b);
            }
            p0 = memo.power[0], p1 = memo.power[1];
        };
        int x = 0;
        for (; x + 4 <= width; x += 4) {
            if (x > 0) {  // a pair's first pixel: x is a multiple of 4
                // Sixteen pixels (eight chroma pairs) of the samples of the pixel before, and on.
                const uint64_t lumas = 0x0101010101010101ull * luma[x - 1];
                const uint64_t us = 0x0101010101010101ull * u[(x - 1) >> 1], vs = 0x0101010101010101ull * v[(x - 1) >> 1];
                bool skipped = false;
                while (x + 16 <= width && load64(luma + x) == lumas && load64(luma + x + 8) == lumas &&
                       load64(u + (x >> 1)) == us && load64(v + (x >> 1)) == vs) {
                    for (int n = 0; n < 4; ++n) a0 += p0, b0 += p0, c0 += p0, d0 += p0;
                    if (levels == 2) {
                        for (int n = 0; n < 4; ++n) a1 += p1, b1 += p1, c1 += p1, d1 += p1;
                    }
                    x += 16;
                    skipped = true;
                }
                if (skipped && x + 4 > width) break;
                // Four of them.
                if (load32(luma + x) == uint32_t(lumas) && load16(u + (x >> 1)) == uint16_t(us) &&
                    load16(v + (x >> 1)) == uint16_t(vs)) {
                    a0 += p0, b0 += p0, c0 += p0, d0 += p0;
                    a1 += p1, b1 += p1, c1 += p1, d1 += p1;
                    continue;
                }
            }
            powersAt(x);
            a0 += p0, a1 += p1;
            powersAt(x + 1);
            b0 += p0, b1 += p1;
            powersAt(x + 2);
            c0 += p0, c1 += p1;
            powersAt(x + 3);
            d0 += p0, d1 += p1;
            looked += 4;
            if (known != nullptr && costly(looked) && known->find(sums)) return true;
        }
        LaneSums sum[2];
        sum[0].part[0] = a0, sum[0].part[1] = b0, sum[0].part[2] = c0, sum[0].part[3] = d0;
        sum[1].part[0] = a1, sum[1].part[1] = b1, sum[1].part[2] = c1, sum[1].part[3] = d1;
        for (; x < width; ++x) {
            powersAt(x);
            sum[0].part[x & 3] += p0, sum[1].part[x & 3] += p1;
        }
        for (size_t k = 0; k < levels; ++k) (*sums)[k] = sum[k].total();
        return true;
    }

    void source(uint32_t y, std::vector<PanelRowCache::Piece>* bytes) override {
        const size_t width = size_t(frame_.width), chroma = (width + 1) / 2;
        bytes->push_back({plane(0, y), width});
        bytes->push_back({plane(1, y / 2), chroma});
        bytes->push_back({plane(2, y / 2), chroma});
    }

private:
    static uint64_t load64(const uint8_t* p) {
        uint64_t w;
        memcpy(&w, p, 8);
        return w;
    }
    static uint16_t load16(const uint8_t* p) {
        uint16_t w;
        memcpy(&w, p, 2);
        return w;
    }
    static uint32_t load32(const uint8_t* p) {
        uint32_t w;
        memcpy(&w, p, 4);
        return w;
    }
    const uint8_t* plane(int i, uint32_t row) const { return frame_.data[i] + ptrdiff_t(row) * frame_.linesize[i]; }

    // The powers of samples met before in the frame, direct-mapped: a photograph's colours
    // repeat across its rows far more than along them, and a pixel found here is neither
    // converted nor evaluated (the same powers, so the same sums to the last bit).
    static constexpr int kMemoBits = 12;
    static constexpr size_t kMemoSize = size_t{1} << kMemoBits;
    static constexpr uint32_t kEmpty = 0xffffffff;  // no samples are: they take 24 bits
    struct Memo {
        uint32_t samples;
        double power[2];
    };
    std::vector<Memo> memo_;
    std::vector<size_t> memoLevels_;  // the measured levels its powers are of

    const AVFrame& frame_;
    const Yuv420Coefficients c_;
    std::vector<uint8_t> rgba_;
    int16_t luma_[256];
};

}  // namespace

std::vector<double> panelPowers(const PanelModel& model, const AVFrame& frame, const std::vector<int>& levels,
                                const ColourOverride& colour, PanelRowCache* cache) {
    const FrameColour frameColours = frameColour(&frame, colour);
    const AVPixelFormat format = static_cast<AVPixelFormat>(frame.format);
    const uint32_t width = static_cast<uint32_t>(frame.width), height = static_cast<uint32_t>(frame.height);
    std::vector<double> powers;
    if (frame.height % 2 == 0 && swscaleConvertsAsYuv420Arithmetic(format, frameColours)) {
        const std::string conversion = "yuv420 " + std::to_string(frameColours.swsMatrix()) + (frameColours.fullRange ? " full" : " limited");
        Yuv420Rows rows(frame, yuv420Coefficients(frameColours.swsMatrix(), frameColours.fullRange));
        powers = model.powers(rows, width, height, levels, cache, conversion + " " + std::to_string(width));
    } else {
        const RgbaImage rgba = rgbaOf(frame, colour);
        RgbaRows rows(rgba);
        powers = model.powers(rows, width, height, levels, cache, "rgba " + std::to_string(width));
    }
    // A model whose numbers, each in its range, add up past what a double holds.
    for (double p : powers) {
        if (!std::isfinite(p)) throw Failure("the panel model gives no finite power for its pixels");
    }
    return powers;
}

}  // namespace pixpower
