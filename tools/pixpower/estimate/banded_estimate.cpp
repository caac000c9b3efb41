#include "tools/pixpower/estimate/banded_estimate.h"

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cstring>

#include "tools/pixpower/base/failure.h"
#include "tools/pixpower/input/rgba_image.h"

namespace pixpower {
namespace {


// Sums of the samples that fall in each band, in the pattern's order.
class SampleSums {
public:
    explicit SampleSums(const zelolun::SamplePattern& pattern) : pattern_(pattern) {}

    // Pixels [from, from + count) of the frame, at `pixels` in rows of `width` pixels
    // `stride` bytes apart.
    void add(const uint8_t* pixels, uint64_t from, uint64_t count, uint32_t width, size_t stride) {
        for (; next_ < pattern_.count; ++next_) {
            const uint64_t index = pattern_.first + uint64_t{next_} * pattern_.step;
            if (index >= from + count) break;
            const uint64_t local = index - from;
            const uint8_t* p = pixels + (local / width) * stride + (local % width) * 4;
            sums_[0] += p[0];
            sums_[1] += p[1];
            sums_[2] += p[2];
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

size_t rgbaStride(int width) { return (size_t(width) * 4 + 63) & ~size_t{63}; }

ScalerPtr rgbaConverter(const AVFrame* frame, int rows, const FrameColour& colour) {
    const AVPixelFormat format = static_cast<AVPixelFormat>(frame->format);
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    if (desc == nullptr) return nullptr;
    ScalerPtr scaler(sws_alloc_context());
    SwsContext* c = scaler.get();
    if (c == nullptr) return nullptr;
    // Past 8 bits swscale's vector code reads white as 253 at some widths unless chroma is
    // interpolated in full; 8-bit layouts keep their exact fast converters.
    const int flags = SWS_BILINEAR | (desc->comp[0].depth > 8 ? SWS_FULL_CHR_H_INT : 0);
    const bool set = av_opt_set_int(c, "srcw", frame->width, 0) >= 0 && av_opt_set_int(c, "srch", rows, 0) >= 0 &&
                     av_opt_set_int(c, "src_format", format, 0) >= 0 &&
                     av_opt_set_int(c, "dstw", frame->width, 0) >= 0 && av_opt_set_int(c, "dsth", rows, 0) >= 0 &&
                     av_opt_set_int(c, "dst_format", AV_PIX_FMT_RGBA, 0) >= 0 &&
                     av_opt_set_int(c, "sws_flags", flags, 0) >= 0;
    if (!set || sws_init_context(c, nullptr, nullptr) < 0) return nullptr;
    sws_setColorspaceDetails(c, sws_getCoefficients(colour.swsMatrix()), colour.fullRange ? 1 : 0,
                             sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
    return scaler;
}

SwsContext* BandedEstimator::converterFor(Scaler& scaler, const AVFrame* frame, int rows,
                                          const FrameColour& colour) {
    const ScalerKey key{frame->format, frame->width, rows, colour.fullRange, colour.swsMatrix()};
    if (scaler.context && scaler.key == key) return scaler.context.get();
    scaler.context = rgbaConverter(frame, rows, colour);
    scaler.key = key;
    return scaler.context.get();
}

BandedEstimator::Averages BandedEstimator::channelAverages(const AVFrame* frame, int32_t samples,
                                                   const ColourOverride& override) {
    const FrameColour colour = frameColour(frame, override);
    const AVPixelFormat format = static_cast<AVPixelFormat>(frame->format);
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    const int planes = av_pix_fmt_count_planes(format);
    if (desc == nullptr || planes <= 0) {
        throw Failure("cannot convert its pixels to RGBA");
    }
    const int width = frame->width, height = frame->height;
    const uint64_t pixels = uint64_t(width) * uint64_t(height);
    if (width <= 0 || height <= 0 || pixels > kMaxPixels) {
        throw Failure("a frame of " + std::to_string(width) + "x" + std::to_string(height) + " pixels is not supported");
    }
    const int bandRows = convertsBandByBand(format, desc) ? kBandRows : height;
    const size_t stride = rgbaStride(width);
    band_.resize(stride * size_t(bandRows) + kSlack);
    FullScan full;
    SampleSums sampled(zelolun::pixPowerSamplePattern(pixels, samples));
    // The scalers are set up once a frame: setting the colour details rebuilds tables.
    const int lastRows = height % bandRows != 0 ? height % bandRows : bandRows;
    SwsContext* bandScaler = height >= bandRows ? converterFor(bandScaler_, frame, bandRows, colour) : nullptr;
    SwsContext* lastScaler = lastRows != bandRows ? converterFor(lastScaler_, frame, lastRows, colour) : bandScaler;
    if ((height >= bandRows && bandScaler == nullptr) || lastScaler == nullptr) {
        const char* name = av_get_pix_fmt_name(format);
        throw Failure(std::string("cannot convert ") + (name != nullptr ? name : "its pixels") + " to RGBA");
    }
    for (int y = 0; y < height; y += bandRows) {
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
            full.add(band_.data(), count);
        } else {
            for (int r = 0; r < rows; ++r) full.add(band_.data() + size_t(r) * stride, uint64_t(width));
        }
        sampled.add(band_.data(), uint64_t(y) * uint64_t(width), count, static_cast<uint32_t>(width), stride);
    }
    return Averages{sampled.averages(), full.averages()};
}

}  // namespace pixpower
