#include "tools/pixpower/estimate/frame_estimate.h"

#include <cmath>
#include <limits>

#include "tools/pixpower/base/text_format.h"
#include "tools/pixpower/estimate/banded_estimate.h"
#include "tools/pixpower/estimate/full_scan.h"

namespace pixpower {

FrameEstimate estimateFrame(const zelolun::PixelImage& image, uint8_t level,
                            const zelolun::PixPowerParams& params) {
    FrameEstimate e;
    e.sampled = zelolun::estimatePixPower(image, level, params);
    e.fullScan = zelolun::evaluatePixPowerModel(averageEveryPixel(image), level, params);
    return e;
}

FrameFigures estimateAtLevels(const AVFrame& frame, const std::vector<int>& levels,
                              const zelolun::PixPowerParams& params, const ColourOverride& colour) {
    // Each thread keeps its own converters: setting one up costs more than a frame.
    thread_local BandedEstimator estimator;
    const BandedEstimator::Averages averages = estimator.channelAverages(&frame, params.sampling, colour);
    FrameFigures figures;
    for (int level : levels) {
        const uint8_t l = static_cast<uint8_t>(level);
        figures.sampled.push_back(zelolun::evaluatePixPowerModel(averages.sampled, l, params));
        figures.fullScan.push_back(zelolun::evaluatePixPowerModel(averages.full, l, params));
    }
    return figures;
}

double errorPercent(double sampled, double fullScan) { return percentOf(sampled - fullScan, fullScan); }

double errorAboveSelfPercent(double sampled, double fullScan, double self) {
    return percentOf(sampled - fullScan, fullScan - self);
}

}  // namespace pixpower
