#include "tools/pixpower/panel/panel_frame.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>

#include "tools/pixpower/base/failure.h"
#include "tools/pixpower/estimate/frame_estimate.h"
#include "tools/pixpower/convert/yuv420_arithmetic.h"
#include "tools/pixpower/convert/yuv420_check.h"
#include "tools/pixpower/convert/yuv420_sums.h"

namespace pixpower {

#if defined(PIXPOWER_AVX2_KERNEL)
// In its own file, built for AVX2: called only where the processor has it.
uint32_t memoBlockAvx2(const uint8_t* luma, const uint8_t* u, const uint8_t* v, int shift, const void* memo, bool two,
                       double* block0, double* block1, double* trees);
#endif

namespace {

// A 4:2:0 frame's rows converted one at a time.
class Yuv420Rows : public PanelModel::Rows {
public:
    Yuv420Rows(const AVFrame& frame, const Yuv420Coefficients& c, bool lanes)
        : frame_(frame),
          planes_{frame.data[0], frame.data[1], frame.data[2], frame.linesize[0], frame.linesize[1], frame.linesize[2], frame.width},
          c_(c), lanes_(lanes), rgba_(size_t(frame.width) * 4 + 8) {
        for (int v = 0; v < 256; ++v) luma_[v] = lumaTerm(c, static_cast<uint8_t>(v));
    }

    bool sameAsAbove(uint32_t y) override { return y > 0 && planes_.rowRepeatsRowAbove(int(y)); }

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

    // The row's sums straight from its planes, block by block as rowSum() takes them over
    // row(y): a block whose sixteen pixels share their luma and chroma is one power sixteen
    // times (16 p, as its tree sums to), a pixel whose samples were met earlier in the frame
    // takes its powers from the memo, and only the others are converted. A row of many
    // blocks not of one colour is looked up in `known` on the way.
    bool rowSums(uint32_t y, const PanelModel& model, const std::vector<size_t>& used, std::vector<double>* sums,
                 Known* known) override {
        const uint8_t *luma = plane(0, y), *u = plane(1, y / 2), *v = plane(2, y / 2);
        const uint32_t width = uint32_t(frame_.width);
        const size_t levels = used.size();
        if (levels > 2) return false;
        if (used != memoLevels_) {
            memo_.assign(kMemoSize, MemoEntry{kEmpty, 0, {0, 0}});
            memoLevels_ = used;
        }
        const bool two = levels == 2;
        constexpr uint32_t kBlock = BlockSums::kBlock;
        BlockSums sum0, sum1;
        double block0[kBlock], block1[kBlock];
        uint32_t looked = 0;
        size_t flat = 0;  // the memo's entry of the last block of one colour, checked by its samples
        for (uint32_t x = 0, k = 0; x < width; x += kBlock, ++k) {
            const uint32_t n = std::min(kBlock, width - x);
            if (n == kBlock) {
                const uint64_t lumas = 0x0101010101010101ull * luma[x];
                const uint64_t us = 0x0101010101010101ull * u[x >> 1], vs = 0x0101010101010101ull * v[x >> 1];
                auto oneColour = [&](uint32_t at) {
                    return load64(luma + at) == lumas && load64(luma + at + 8) == lumas && load64(u + (at >> 1)) == us &&
                           load64(v + (at >> 1)) == vs;
                };
                if (oneColour(x)) {
                    if (memo_[flat].samples != samplesAt(luma, u, v, x)) flat = powersAt(model, used, luma, u, v, x);
                    const double block0Sum = 16 * memo_[flat].power[0], block1Sum = 16 * memo_[flat].power[1];
                    // The blocks of this colour that follow, each one add.
                    for (;;) {
                        sum0.add(k, block0Sum);
                        if (two) sum1.add(k, block1Sum);
                        if (!(x + 2 * kBlock <= width && oneColour(x + kBlock))) break;
                        x += kBlock, ++k;
                    }
                    continue;
                }
            }
            // The pixels not taken from the memo in lanes (all of them without lanes, or in
            // a last, short block), one at a time; the short block's missing ones as zeros.
            double trees[2];
            uint32_t missed = n < kBlock ? (1u << n) - 1 : memoBlock(luma + x, u + (x >> 1), v + (x >> 1), two, block0, block1, trees);
            if (missed != 0) {
                for (; missed != 0; missed &= missed - 1) {
                    const uint32_t i = uint32_t(__builtin_ctz(missed));
                    const size_t m = powersAt(model, used, luma, u, v, x + i);
                    block0[i] = memo_[m].power[0], block1[i] = memo_[m].power[1];
                }
                for (uint32_t i = n; i < kBlock; ++i) block0[i] = block1[i] = 0;
                trees[0] = BlockSums::tree(block0), trees[1] = two ? BlockSums::tree(block1) : 0;
            }
            sum0.add(k, trees[0]);
            if (two) sum1.add(k, trees[1]);
            looked += kBlock;
            if (known != nullptr && costly(looked) && known->find(sums)) return true;
        }
        (*sums)[0] = sum0.total();
        if (two) (*sums)[1] = sum1.total();
        return true;
    }

    void source(uint32_t y, std::vector<PanelRowCache::Piece>* bytes) override {
        const size_t width = size_t(frame_.width), chroma = (width + 1) / 2;
        bytes->push_back({plane(0, y), width});
        bytes->push_back({plane(1, y / 2), chroma});
        bytes->push_back({plane(2, y / 2), chroma});
    }

private:
    static uint32_t samplesAt(const uint8_t* luma, const uint8_t* u, const uint8_t* v, uint32_t x) {
        return uint32_t(luma[x]) << 16 | uint32_t(u[x >> 1]) << 8 | v[x >> 1];
    }
    // Pixel x's entry in the memo, its powers at the levels `used` converted and evaluated
    // where its samples are not there.
    size_t powersAt(const PanelModel& model, const std::vector<size_t>& used, const uint8_t* luma, const uint8_t* u,
                    const uint8_t* v, uint32_t x) {
        const uint32_t samples = samplesAt(luma, u, v, x);
        const size_t m = memoIndex(samples);
        if (memo_[m].samples != samples) {
            const Rgb8 pixel = rgbOfTerms(luma_[luma[x]], chromaPairTerms(c_, u[x >> 1], v[x >> 1]));
            memo_[m].samples = samples;
            for (size_t k = 0; k < used.size(); ++k) memo_[m].power[k] = model.pixelPower(used[k], pixel.r, pixel.g, pixel.b);
        }
        return m;
    }
    static size_t memoIndex(uint32_t samples) { return (samples * 2654435761u) >> (32 - kMemoBits); }
    // The powers of a block of 16 pixels gathered from the memo in lanes into block0 (and
    // block1), and where every one is there its sums (as BlockSums::tree takes them) into
    // trees: a bit for each pixel not there, all 16 where there are no lanes.
    uint32_t memoBlock(const uint8_t* luma, const uint8_t* u, const uint8_t* v, bool two, double* block0, double* block1,
                       double* trees) const {
#if defined(PIXPOWER_AVX2_KERNEL)
        static const bool has = __builtin_cpu_supports("avx2");
        if (has && lanes_) {
            return memoBlockAvx2(luma, u, v, 32 - kMemoBits, memo_.data(), two, block0, block1, trees);
        }
#endif
        (void)luma, (void)u, (void)v, (void)two, (void)block0, (void)block1, (void)trees;
        return 0xffff;
    }
    static uint64_t load64(const uint8_t* p) {
        uint64_t w;
        memcpy(&w, p, 8);
        return w;
    }
    const uint8_t* plane(int i, uint32_t row) const { return frame_.data[i] + ptrdiff_t(row) * frame_.linesize[i]; }

    // The powers of samples met before in the frame, direct-mapped, 16,384 of them: a
    // photograph's colours repeat across its rows far more than along them, and a pixel
    // found here is neither converted nor evaluated (the same powers, so the same sums to
    // the last bit). A pixel's samples and powers side by side: one line of the cache.
    static constexpr int kMemoBits = 14;
    static constexpr size_t kMemoSize = size_t{1} << kMemoBits;
    static constexpr uint32_t kEmpty = 0xffffffff;  // no samples are: they take 24 bits
    struct MemoEntry {
        uint32_t samples, unused;
        double power[2];  // read only where the samples match
    };
    static_assert(sizeof(MemoEntry) == 24 && offsetof(MemoEntry, power) == 8, "the layout memoBlockAvx2 gathers from");
    std::vector<MemoEntry> memo_;
    std::vector<size_t> memoLevels_;  // the measured levels its powers are of

    const AVFrame& frame_;
    const Yuv420Planes planes_;
    const Yuv420Coefficients c_;
    const bool lanes_;  // blocks gathered from the memo in lanes where the processor can
    std::vector<uint8_t> rgba_;
    int16_t luma_[256];
};

}  // namespace

std::vector<double> panelPowers(const PanelModel& model, const AVFrame& frame, const std::vector<int>& levels,
                                const ColourOverride& colour, PanelRowCache* cache, bool lanes) {
    const FrameColour frameColours = frameColour(&frame, colour);
    const AVPixelFormat format = static_cast<AVPixelFormat>(frame.format);
    const uint32_t width = static_cast<uint32_t>(frame.width), height = static_cast<uint32_t>(frame.height);
    std::vector<double> powers;
    if (frame.height % 2 == 0 && swscaleConvertsAsYuv420Arithmetic(format, frameColours)) {
        const std::string conversion = "yuv420 " + std::to_string(frameColours.swsMatrix()) + (frameColours.fullRange ? " full" : " limited");
        Yuv420Rows rows(frame, yuv420Coefficients(frameColours.swsMatrix(), frameColours.fullRange), lanes);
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
