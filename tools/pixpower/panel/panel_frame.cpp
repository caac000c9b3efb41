#include "tools/pixpower/panel/panel_frame.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>

#include "tools/pixpower/base/failure.h"
#include "tools/pixpower/estimate/frame_estimate.h"
#include "tools/pixpower/convert/content_moved.h"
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
    // `before`: the last frame, of the same conversion, size, model and levels, whose
    // content has moved down by `moved` rows in this one (up where negative). `last`: what
    // this frame is kept in for the next, whose room it takes, and whose memo where it has
    // `before`'s tag. `repeatsAbove`: the rows, from the first, already compared with the
    // rows above them.
    Yuv420Rows(const AVFrame& frame, const Yuv420Coefficients& c, const PanelLastFrame* before, int moved,
               PanelLastFrame* last, const std::vector<uint8_t>* repeatsAbove, bool lanes)
        : frame_(frame), planes_(yuv420PlanesOf(frame)), c_(c), before_(before), moved_(moved), lanes_(lanes),
          repeatsAbove_(repeatsAbove),
          rgba_(size_t(frame.width) * 4 + 8), blocksPerRow_(uint32_t(frame.width) / BlockSums::kBlock) {
        for (int v = 0; v < 256; ++v) luma_[v] = lumaTerm(c, static_cast<uint8_t>(v));
        if (before_ != nullptr) beforePlanes_ = yuv420PlanesOf(*before_->frame);
        if (last != nullptr) blockSums_[0].swap(last->spare[0]), blockSums_[1].swap(last->spare[1]);
        if (last != nullptr && before_ != nullptr) memo_.swap(last->memo), memoLevels_.swap(last->memoLevels);
    }

    // The sums of this frame's blocks, and its memo, for the next: where the rows were
    // summed here. The frame before's room is kept for the frame after (only known rows'
    // sums are read).
    void keepBlocks(PanelLastFrame* last) {
        last->blocksPerRow = blocksPerRow_;
        for (int l = 0; l < 2; ++l) last->sums[l].swap(blockSums_[l]), last->spare[l].swap(blockSums_[l]);
        last->rowKnown.swap(rowKnown_);
        if (last->rowKnown.size() != size_t(frame_.height)) last->rowKnown.assign(size_t(frame_.height), 0);
        for (int l = 0; l < 2; ++l) last->rowSums[l].swap(rowTotals_[l]);
        last->memo.swap(memo_);
        last->memoLevels.swap(memoLevels_);
    }

    bool sameAsAbove(uint32_t y) override {
        if (repeatsAbove_ != nullptr && y < repeatsAbove_->size()) return (*repeatsAbove_)[y] != 0;
        return y > 0 && planes_.rowRepeatsRowAbove(int(y));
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

    // The row's sums straight from its planes, block by block as rowSum() takes them over
    // row(y): a row that repeats a row of the frame before whole takes its sums; a block
    // whose sixteen pixels share their luma and chroma is one power sixteen times (16 p, as
    // its tree sums to), a block that repeats the frame before's takes that block's sums, a
    // pixel whose samples were met earlier in the frame (or in the frames before it of its
    // tag, one after another) takes its powers from the memo, and only the others are
    // converted. A row of many blocks not of one colour is looked up in `known` on the way.
    bool rowSums(uint32_t y, const PanelModel& model, const std::vector<size_t>& used, std::vector<double>* sums,
                 Known* known) override {
        const uint8_t *luma = plane(0, y), *u = plane(1, y / 2), *v = plane(2, y / 2);
        const uint32_t width = uint32_t(frame_.width);
        const size_t levels = used.size();
        if (levels > 2) return false;
        if (used != memoLevels_ || memo_.size() != kMemoSize) {
            memo_.assign(kMemoSize, MemoEntry{kEmpty, 0, {0, 0}});
            memoLevels_ = used;
        }
        if (rowKnown_.empty()) {  // this frame's sums have no room yet
            const size_t blocks = size_t(blocksPerRow_) * size_t(frame_.height);
            for (size_t l = 0; l < levels; ++l) blockSums_[l].resize(blocks), rowTotals_[l].resize(size_t(frame_.height));
            rowKnown_.assign(size_t(frame_.height), 0);
        }
        RowBefore before[2];
        const bool two = levels == 2;
        const int rowsBefore = rowsBeforeOf(y, two, before);
        if (repeatsRowBefore(y, before, rowsBefore, levels, sums)) return true;
        constexpr uint32_t kBlock = BlockSums::kBlock;
        BlockSums sum0, sum1;
        double block0[kBlock], block1[kBlock];
        double* kept[2] = {blockSums_[0].data() + size_t(y) * blocksPerRow_, two ? blockSums_[1].data() + size_t(y) * blocksPerRow_ : nullptr};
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
                        kept[0][k] = block0Sum;
                        if (two) sum1.add(k, block1Sum), kept[1][k] = block1Sum;
                        if (!(x + 2 * kBlock <= width && oneColour(x + kBlock))) break;
                        x += kBlock, ++k;
                    }
                    continue;
                }
            }
            // The pixels not taken from the memo in lanes (all of them without lanes, or in
            // a last, short block), one at a time; the short block's missing ones as zeros.
            double trees[2];
            uint32_t missed = 0;
            if (n < kBlock) {
                missed = (1u << n) - 1;
            } else if (!repeatsBefore(before, rowsBefore, luma + x, u + (x >> 1), v + (x >> 1), x, k, two, trees)) {
                missed = memoBlock(luma + x, u + (x >> 1), v + (x >> 1), two, block0, block1, trees);
            }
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
            if (n == kBlock) {
                kept[0][k] = trees[0];
                if (two) kept[1][k] = trees[1];
            }
            looked += kBlock;
            if (known != nullptr && costly(looked) && known->find(sums)) return true;
        }
        (*sums)[0] = sum0.total();
        if (two) (*sums)[1] = sum1.total();
        for (size_t l = 0; l < levels; ++l) rowTotals_[l][y] = (*sums)[l];
        rowKnown_[y] = 1;
        return true;
    }

    void source(uint32_t y, std::vector<PanelRowCache::Piece>* bytes) override {
        const size_t width = size_t(frame_.width), chroma = (width + 1) / 2;
        bytes->push_back({plane(0, y), width});
        bytes->push_back({plane(1, y / 2), chroma});
        bytes->push_back({plane(2, y / 2), chroma});
    }

private:
    // A row of the last frame, with its sums known, that a row of this one may repeat: its
    // planes' rows and its blocks' sums.
    struct RowBefore {
        int row;
        const uint8_t *luma, *u, *v;
        const double* blocks[2];
    };
    // The rows of the last frame that row y may repeat: the one its content came from, then
    // the one at its own place, with their sums at one or `two` levels; how many into `rows`.
    int rowsBeforeOf(uint32_t y, bool two, RowBefore rows[2]) const {
        if (before_ == nullptr) return 0;
        int n = 0;
        for (const int row : {int(y) - moved_, int(y)}) {
            if (row < 0 || row >= frame_.height || !before_->rowKnown[size_t(row)] || (n == 1 && row == rows[0].row)) continue;
            const Yuv420Row r = beforePlanes_.rowAt(row);
            const size_t at = size_t(row) * blocksPerRow_;
            rows[n++] = RowBefore{row, r.y, r.u, r.v, {before_->sums[0].data() + at, two ? before_->sums[1].data() + at : nullptr}};
        }
        return n;
    }
    // Whether row y shows the very bytes of one of `rows`; then its sums, and its blocks',
    // are that row's.
    bool repeatsRowBefore(uint32_t y, const RowBefore* rows, int n, size_t levels, std::vector<double>* sums) {
        for (int t = 0; t < n; ++t) {
            if (!planes_.rowRepeats(int(y), beforePlanes_, rows[t].row)) continue;
            for (size_t l = 0; l < levels; ++l) {
                std::copy(rows[t].blocks[l], rows[t].blocks[l] + blocksPerRow_, blockSums_[l].data() + size_t(y) * blocksPerRow_);
                rowTotals_[l][y] = (*sums)[l] = before_->rowSums[l][size_t(rows[t].row)];
            }
            rowKnown_[y] = 1;
            return true;
        }
        return false;
    }
    // Whether block k (at x, its samples from `luma`, `u` and `v`) shows the very bytes of
    // block k of one of `rows`; then that block's sums into trees.
    __attribute__((always_inline)) static bool repeatsBefore(const RowBefore* rows, int n, const uint8_t* luma, const uint8_t* u,
                                                             const uint8_t* v, uint32_t x, uint32_t k, bool two, double* trees) {
        for (int t = 0; t < n; ++t) {
            if (!sameBlock(luma, u, v, rows[t].luma + x, rows[t].u + (x >> 1), rows[t].v + (x >> 1))) continue;
            trees[0] = rows[t].blocks[0][k];
            trees[1] = two ? rows[t].blocks[1][k] : 0;
            return true;
        }
        return false;
    }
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
    const uint8_t* plane(int i, uint32_t row) const { return frame_.data[i] + ptrdiff_t(row) * frame_.linesize[i]; }

    // The powers of samples met before in the frame, direct-mapped, 16,384 of them: a
    // photograph's colours repeat across its rows far more than along them, and a pixel
    // found here is neither converted nor evaluated (the same powers, so the same sums to
    // the last bit). A pixel's samples and powers side by side: one line of the cache.
    static constexpr int kMemoBits = 14;
    static constexpr size_t kMemoSize = size_t{1} << kMemoBits;
    static constexpr uint32_t kEmpty = 0xffffffff;  // no samples are: they take 24 bits
    using MemoEntry = PanelMemoEntry;
    static_assert(sizeof(MemoEntry) == 24 && offsetof(MemoEntry, power) == 8, "the layout memoBlockAvx2 gathers from");
    std::vector<MemoEntry> memo_;
    std::vector<size_t> memoLevels_;  // the measured levels its powers are of

    const AVFrame& frame_;
    const Yuv420Planes planes_;
    const Yuv420Coefficients c_;
    const PanelLastFrame* const before_;
    Yuv420Planes beforePlanes_{};
    const int moved_;
    const bool lanes_;  // blocks gathered from the memo in lanes where the processor can
    const std::vector<uint8_t>* repeatsAbove_;
    std::vector<uint8_t> rgba_;
    const uint32_t blocksPerRow_;
    std::vector<double> blockSums_[2];  // this frame's whole blocks', as PanelLastFrame keeps them
    std::vector<double> rowTotals_[2];  // this frame's rows' sums
    std::vector<uint8_t> rowKnown_;
    int16_t luma_[256];
};

}  // namespace

std::vector<double> panelPowers(const PanelModel& model, const AVFrame& frame, const std::vector<int>& levels,
                                const ColourOverride& colour, PanelRowCache* cache, PanelLastFrame* last,
                                const std::vector<uint8_t>* repeatsAbove, bool lanes) {
    const FrameColour frameColours = frameColour(&frame, colour);
    const AVPixelFormat format = static_cast<AVPixelFormat>(frame.format);
    const uint32_t width = static_cast<uint32_t>(frame.width), height = static_cast<uint32_t>(frame.height);
    std::vector<double> powers;
    if (frame.height % 2 == 0 && swscaleConvertsAsYuv420Arithmetic(format, frameColours)) {
        const std::string conversion = "yuv420 " + std::to_string(frameColours.swsMatrix()) + (frameColours.fullRange ? " full" : " limited");
        std::string tag = conversion + " " + std::to_string(width) + "x" + std::to_string(height) + "/" + std::to_string(model.id());
        for (int level : levels) tag += "," + std::to_string(level);
        const PanelLastFrame* before = last != nullptr && last->frame && last->tag == tag ? last : nullptr;
        int moved = 0;  // where nothing is found, 0 as contentMoved leaves it
        if (before != nullptr) contentMoved(yuv420PlanesOf(*before->frame), yuv420PlanesOf(frame), frame.height, &moved);
        Yuv420Rows rows(frame, yuv420Coefficients(frameColours.swsMatrix(), frameColours.fullRange), before, moved,
                        last, repeatsAbove, lanes);
        // Where the last frame is at hand, its blocks find more than the cache's rows (a row
        // the encoder changed anywhere is not the cache's), at less cost.
        powers = model.powers(rows, width, height, levels, last != nullptr ? nullptr : cache, conversion + " " + std::to_string(width));
        if (last != nullptr) {
            // Kept only where the planes can be shared rather than copied.
            FramePtr kept(frame.buf[0] != nullptr ? av_frame_alloc() : nullptr);
            if (kept && av_frame_ref(kept.get(), &frame) == 0) {
                rows.keepBlocks(last);
                last->frame = std::move(kept);
                last->tag = tag;
            } else {
                last->frame.reset();
            }
        }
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
