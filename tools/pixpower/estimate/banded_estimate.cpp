#include "tools/pixpower/estimate/banded_estimate.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cstring>

#include "tools/pixpower/base/failure.h"
#include "tools/pixpower/convert/content_moved.h"
#include "tools/pixpower/convert/yuv420_check.h"
#include "tools/pixpower/convert/yuv420_sums.h"
#include "tools/pixpower/input/rgba_image.h"

namespace pixpower {
namespace {


// Sums of the samples that fall in each band, in the pattern's order.
class SampleSums {
public:
    explicit SampleSums(const zelolun::SamplePattern& pattern) : pattern_(pattern) {}

    // The samples among pixels [from, from + count) of the frame; pixelAt(local) gives
    // the pixel `local` places past `from`.
    template <typename PixelAt>
    void add(uint64_t from, uint64_t count, PixelAt pixelAt) {
        for (; next_ < pattern_.count; ++next_) {
            const uint64_t index = pattern_.first + uint64_t{next_} * pattern_.step;
            if (index >= from + count) break;
            const Rgb8 p = pixelAt(index - from);
            sums_[0] += p.r;
            sums_[1] += p.g;
            sums_[2] += p.b;
        }
    }

    zelolun::ChannelAverages averages() const {
        zelolun::ChannelAverages a{0, 0, 0};
        if (pattern_.count == 0) return a;
        a.red = static_cast<uint32_t>(sums_[0] / pattern_.count);
        a.green = static_cast<uint32_t>(sums_[1] / pattern_.count);
        a.blue = static_cast<uint32_t>(sums_[2] / pattern_.count);
        return a;
    }

private:
    const zelolun::SamplePattern pattern_;
    uint32_t next_ = 0;
    uint64_t sums_[3] = {0, 0, 0};
};

// Rows converted on their own give the rows of the whole frame's conversion only where no
// row's colour depends on its neighbours: full-resolution chroma, or the 8-bit 4:2:0
// layouts swscale converts two rows at a time. Other vertically subsampled layouts (10-bit
// 4:2:0, NV12, ...) interpolate chroma across rows, so they are converted whole.
bool convertsBandByBand(AVPixelFormat format, const AVPixFmtDescriptor* desc) {
    return desc->log2_chroma_h == 0 || format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P;
}


}  // namespace

SwsContext* BandedEstimator::converterFor(Scaler& scaler, const AVFrame* frame, int rows,
                                          const FrameColour& colour) {
    const ScalerKey key{frame->format, frame->width, rows, colour.fullRange, colour.swsMatrix()};
    if (scaler.context && scaler.key == key) return scaler.context.get();
    scaler.context = rgbaConverter(frame, rows, colour);
    scaler.key = key;
    return scaler.context.get();
}

struct BandedEstimator::Sums {
    FullScan full;
    std::vector<SampleSums> sampled;  // one for each count asked

    template <typename PixelAt>
    void addSamples(uint64_t from, uint64_t count, PixelAt pixelAt) {
        for (SampleSums& s : sampled) s.add(from, count, pixelAt);
    }
};

BandedEstimator::Averages BandedEstimator::channelAverages(const AVFrame* frame, int32_t samples,
                                                           const ColourOverride& override) {
    const AveragesAtCounts averages = channelAverages(frame, std::vector<int32_t>{samples}, override);
    return Averages{averages.sampled[0], averages.full};
}

BandedEstimator::AveragesAtCounts BandedEstimator::channelAverages(const AVFrame* frame, const std::vector<int32_t>& counts,
                                                                   const ColourOverride& override) {
    const FrameColour colour = frameColour(frame, override);
    const AVPixelFormat format = static_cast<AVPixelFormat>(frame->format);
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    if (desc == nullptr || av_pix_fmt_count_planes(format) <= 0) {
        throw Failure("cannot convert its pixels to RGBA");
    }
    const int width = frame->width, height = frame->height;
    const uint64_t pixels = uint64_t(width) * uint64_t(height);
    if (width <= 0 || height <= 0 || pixels > kMaxPixels) {
        throw Failure("a frame of " + std::to_string(width) + "x" + std::to_string(height) + " pixels is not supported");
    }
    const int bandRows = convertsBandByBand(format, desc) ? kBandRows : height;
    Sums sums;
    for (int32_t samples : counts) sums.sampled.emplace_back(zelolun::pixPowerSamplePattern(pixels, samples));
    AveragesAtCounts averages{{}, {}, {}};
    const int first = route_ == Route::Fastest ? addOnePass(frame, colour, bandRows, sums, &averages.repeatsAbove) : 0;
    if (first < height) addThroughRgba(frame, colour, first, bandRows, sums);
    averages.full = sums.full.averages();
    for (const SampleSums& s : sums.sampled) averages.sampled.push_back(s.averages());
    return averages;
}

int BandedEstimator::addOnePass(const AVFrame* frame, const FrameColour& colour, int bandRows, Sums& sums,
                                std::vector<uint8_t>* repeatsAbove) {
    const AVPixelFormat format = static_cast<AVPixelFormat>(frame->format);
    if (!swscaleConvertsAsYuv420Arithmetic(format, colour)) return 0;
    // Every band of an even number of rows; an odd last band still goes through swscale.
    const int width = frame->width, height = frame->height;
    const int lastRows = height % bandRows != 0 ? height % bandRows : bandRows;
    const int rows = lastRows % 2 == 0 ? height : height - lastRows;
    const Yuv420Planes yuv = yuv420PlanesOf(*frame);
    const Yuv420Coefficients c = yuv420Coefficients(colour.swsMatrix(), colour.fullRange);
    uint64_t channels[3] = {0, 0, 0};
    repeatsAbove->resize(size_t(rows));
    Yuv420Before before;
    const OnePassBefore& b = before_;
    const bool alike = b.frame && b.frame->format == frame->format && b.frame->width == width &&
                       b.frame->height == height && b.c == c;
    if (alike) {
        before.planes = yuv420PlanesOf(*b.frame);
        before.rows = int(b.rowSums.size() / 3);
        before.rowSums = b.rowSums.data();
    }
    // A frame whose content is not found in the last one (a new picture) is only converted.
    const bool against = alike && contentMoved(before.planes, yuv, height, &before.moved);
    rowSums_.resize(3 * size_t(rows));
    addYuv420Sums(yuv, c, 0, rows, channels, Yuv420Kernel::Widest, repeatsAbove->data(), against ? &before : nullptr,
                  rowSums_.data());
    // Kept by reference only where the planes can be shared rather than copied.
    FramePtr kept(frame->buf[0] != nullptr ? av_frame_alloc() : nullptr);
    if (kept && av_frame_ref(kept.get(), frame) == 0) {
        before_.frame = std::move(kept);
        before_.c = c;
        before_.rowSums.swap(rowSums_);
    } else {
        before_.frame.reset();
    }
    sums.full.addSums(channels, uint64_t(rows) * uint64_t(width));
    sums.addSamples(0, uint64_t(rows) * uint64_t(width), [&](uint64_t i) {
        return yuv.pixel(c, static_cast<int>(i % uint64_t(width)), static_cast<int>(i / uint64_t(width)));
    });
    return rows;
}

void BandedEstimator::addThroughRgba(const AVFrame* frame, const FrameColour& colour, int first, int bandRows,
                                     Sums& sums) {
    const AVPixelFormat format = static_cast<AVPixelFormat>(frame->format);
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    const int planes = av_pix_fmt_count_planes(format);
    const int width = frame->width, height = frame->height;
    const int lastRows = height % bandRows != 0 ? height % bandRows : bandRows;
    const size_t stride = rgbaStride(width);
    band_.resize(stride * size_t(bandRows) + kSlack);
    // The scalers are set up once a frame: setting the colour details rebuilds tables.
    const bool wholeBands = first == 0 && height >= bandRows;
    SwsContext* bandScaler = wholeBands ? converterFor(bandScaler_, frame, bandRows, colour) : nullptr;
    SwsContext* lastScaler = lastRows != bandRows ? converterFor(lastScaler_, frame, lastRows, colour) : bandScaler;
    if ((wholeBands && bandScaler == nullptr) || lastScaler == nullptr) {
        const char* name = av_get_pix_fmt_name(format);
        throw Failure(std::string("cannot convert ") + (name != nullptr ? name : "its pixels") + " to RGBA");
    }
    for (int y = first; y < height; y += bandRows) {
        const int rows = std::min(bandRows, height - y);
        SwsContext* scaler = rows == bandRows ? bandScaler : lastScaler;
        // The band as an image of its own: each plane from its first row in the band
        // (chroma planes a subsampled row; a palette stays where it is).
        const uint8_t* source[4] = {nullptr, nullptr, nullptr, nullptr};
        int strides[4] = {0, 0, 0, 0};
        for (int p = 0; p < 4; ++p) {
            strides[p] = frame->linesize[p];
            source[p] = frame->data[p];
            if (p < planes && source[p] != nullptr) {
                const int shift = (p == 1 || p == 2) ? desc->log2_chroma_h : 0;
                source[p] += ptrdiff_t(y >> shift) * frame->linesize[p];
            }
        }
        uint8_t* target[4] = {band_.data(), nullptr, nullptr, nullptr};
        const int targetStrides[4] = {static_cast<int>(stride), 0, 0, 0};
        if (sws_scale(scaler, source, strides, 0, rows, target, targetStrides) != rows) {
            throw Failure("the conversion to RGBA failed");
        }
        // Row by row where the rows are not packed: nothing is copied.
        const uint64_t count = uint64_t(rows) * uint64_t(width);
        if (stride == size_t(width) * 4) {
            sums.full.add(band_.data(), count);
        } else {
            for (int r = 0; r < rows; ++r) sums.full.add(band_.data() + size_t(r) * stride, uint64_t(width));
        }
        const uint8_t* band = band_.data();
        sums.addSamples(uint64_t(y) * uint64_t(width), count, [&](uint64_t i) {
            const uint8_t* p = band + (i / uint64_t(width)) * stride + (i % uint64_t(width)) * 4;
            return Rgb8{p[0], p[1], p[2]};
        });
    }
}

}  // namespace pixpower
