#include "tools/pixpower/estimate/banded_estimate.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <algorithm>

#include "tools/pixpower/base/failure.h"

namespace pixpower {
namespace {

SwsContext* scalerFor(ScalerPtr& owner, const AVFrame* frame, int rows) {
    const AVPixelFormat format = static_cast<AVPixelFormat>(frame->format);
    owner.reset(sws_getCachedContext(owner.release(), frame->width, rows, format, frame->width,
                                     rows, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!owner) return nullptr;
    // YUV: the matrix and range the stream declares (BT.601, limited range, when silent).
    const bool fullRange = frame->color_range == AVCOL_RANGE_JPEG;
    const int matrix = frame->colorspace == AVCOL_SPC_UNSPECIFIED ? SWS_CS_DEFAULT : frame->colorspace;
    sws_setColorspaceDetails(owner.get(), sws_getCoefficients(matrix), fullRange ? 1 : 0,
                             sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
    return owner.get();
}

// Sums of the samples that fall in each band, in the pattern's order.
class SampleSums {
public:
    explicit SampleSums(const zelolun::SamplePattern& pattern) : pattern_(pattern) {}

    // Pixels [from, from + count) of the frame, at `pixels`.
    void add(const uint8_t* pixels, uint64_t from, uint64_t count) {
        for (; next_ < pattern_.count; ++next_) {
            const uint64_t index = pattern_.first + uint64_t{next_} * pattern_.step;
            if (index >= from + count) break;
            const uint8_t* p = pixels + (index - from) * 4;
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

}  // namespace

BandedEstimator::Averages BandedEstimator::measure(const AVFrame* frame, int32_t samples) {
    const AVPixelFormat format = static_cast<AVPixelFormat>(frame->format);
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    const int planes = av_pix_fmt_count_planes(format);
    if (desc == nullptr || planes <= 0) {
        throw Failure("cannot convert its pixels to RGBA");
    }
    const int width = frame->width, height = frame->height;
    const uint64_t pixels = uint64_t(width) * uint64_t(height);
    band_.resize(size_t(width) * kBandRows * 4 + kSlack);
    FullScan full;
    SampleSums sampled(zelolun::pixPowerSamplePattern(pixels, samples));
    // The scalers are set up once a frame: setting the colour details rebuilds tables.
    const int lastRows = height % kBandRows != 0 ? height % kBandRows : kBandRows;
    SwsContext* bandScaler = height >= kBandRows ? scalerFor(bandScaler_, frame, kBandRows) : nullptr;
    SwsContext* lastScaler = lastRows != kBandRows ? scalerFor(lastScaler_, frame, lastRows) : bandScaler;
    if ((height >= kBandRows && bandScaler == nullptr) || lastScaler == nullptr) {
        const char* name = av_get_pix_fmt_name(format);
        throw Failure(std::string("cannot convert ") + (name != nullptr ? name : "its pixels") + " to RGBA");
    }
    for (int y = 0; y < height; y += kBandRows) {
        const int rows = std::min(kBandRows, height - y);
        SwsContext* scaler = rows == kBandRows ? bandScaler : lastScaler;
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
        const int targetStrides[4] = {width * 4, 0, 0, 0};
        if (sws_scale(scaler, source, strides, 0, rows, target, targetStrides) != rows) {
        throw Failure("the conversion to RGBA failed");
    }
        const uint64_t count = uint64_t(rows) * uint64_t(width);
        full.add(band_.data(), count);
        sampled.add(band_.data(), uint64_t(y) * uint64_t(width), count);
    }
    return Averages{sampled.averages(), full.averages()};
}

}  // namespace pixpower
