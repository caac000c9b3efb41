/*
 * Turns a frame into channel averages, and those into model figures for each backlight level.
 * estimateAtLevels calls frameAverages once and evaluates the model on the same averages for every
 * level, so more levels cost no further conversion. rgbaOf delivers the pixels themselves, copied
 * directly or passed through a scaler, and packs the rows tightly either way. The remaining
 * helpers express differences between figures as percentages.
 */
#include "tools/pixpower/estimate/frame_estimate.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "tools/pixpower/base/failure.h"
#include "tools/pixpower/base/text_format.h"
#include "tools/pixpower/estimate/banded_estimate.h"
#include "tools/pixpower/estimate/full_scan.h"

namespace pixpower {

FrameAverages frameAverages(const AVFrame& frame, const std::vector<int32_t>& counts, const ColourOverride& colour) {
    // Each thread keeps its own converters: setting one up costs more than a frame.
    thread_local BandedEstimator estimator;
    BandedEstimator::AveragesAtCounts averages = estimator.channelAverages(&frame, counts, colour);
    return FrameAverages{std::move(averages.sampled), averages.full, std::move(averages.repeatsAbove)};
}

FrameFigures estimateAtLevels(const AVFrame& frame, const std::vector<int>& levels,
                              const LevelParams& params, const ColourOverride& colour) {
    // One sample count goes in, so `sampled` has a single entry, read as sampled[0] below; it
    // holds for every level because the records share that count.
    FrameAverages averages = frameAverages(frame, {params.sampling()}, colour);
    FrameFigures figures;
    figures.repeatsAbove = std::move(averages.repeatsAbove);
    for (int level : levels) {
        const uint8_t l = static_cast<uint8_t>(level);
        figures.sampled.push_back(zelolun::evaluatePixPowerModel(averages.sampled[0], l, params.at(level)));
        figures.fullScan.push_back(zelolun::evaluatePixPowerModel(averages.full, l, params.at(level)));
    }
    return figures;
}

RgbaImage rgbaOf(const AVFrame& frame, const ColourOverride& colour) {
    // RGBA already (a still): its rows as they are, without a second copy for the scaler.
    if (frame.format == AV_PIX_FMT_RGBA && frame.width > 0 && frame.height > 0 && frame.linesize[0] >= frame.width * 4) {
        const size_t row = size_t(frame.width) * 4;
        RgbaImage image;
        image.width = static_cast<uint32_t>(frame.width);
        image.height = static_cast<uint32_t>(frame.height);
        image.rgba.resize(row * size_t(frame.height));
        for (int y = 0; y < frame.height; ++y) {
            // The source advances by linesize, which may exceed the row's own bytes: at width 100
            // and linesize 448, row 2 is read from byte 896 and written at byte 800.
            memcpy(&image.rgba[size_t(y) * row], frame.data[0] + size_t(y) * frame.linesize[0], row);
        }
        return image;
    }
    const ScalerPtr converter = rgbaConverter(&frame, frame.height, frameColour(&frame, colour));
    if (!converter) throw Failure("cannot convert its pixels to RGBA");
    const size_t row = size_t(frame.width) * 4, stride = rgbaStride(frame.width);
    // The scaler writes rows at its own stride, with spare bytes after the last; the loop below
    // drops that padding.
    std::vector<uint8_t> padded(stride * size_t(frame.height) + 256);
    uint8_t* planes[4] = {padded.data(), nullptr, nullptr, nullptr};
    const int strides[4] = {static_cast<int>(stride), 0, 0, 0};
    sws_scale(converter.get(), frame.data, frame.linesize, 0, frame.height, planes, strides);
    RgbaImage image;
    image.width = static_cast<uint32_t>(frame.width);
    image.height = static_cast<uint32_t>(frame.height);
    image.rgba.resize(row * size_t(frame.height));
    for (int y = 0; y < frame.height; ++y) memcpy(&image.rgba[size_t(y) * row], &padded[size_t(y) * stride], row);
    return image;
}

double errorPercent(double sampled, double fullScan) { return percentOf(sampled - fullScan, fullScan); }

double changePercent(double value, double first) {
    // Written as a negation so that a NaN `first` is caught too. From 200 to 150 the result is
    // -25.
    if (!(first > 0)) return std::numeric_limits<double>::quiet_NaN();
    return (value - first) / first * 100;
}

// `self` cancels out of the difference and only shrinks the base: sampled 110, full scan 100 and
// self 60 compare 10 with 40, not with 100.
double errorAboveSelfPercent(double sampled, double fullScan, double self) {
    return percentOf(sampled - fullScan, fullScan - self);
}

}  // namespace pixpower
