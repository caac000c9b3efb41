#include "tools/pixpower/estimate/frame_estimate.h"

#include <cmath>
#include <limits>

#include "tools/pixpower/estimate/full_scan.h"

namespace pixpower {

FrameEstimate estimateFrame(const zelolun::PixelImage& image, uint8_t level,
                            const zelolun::PixPowerParams& params) {
    FrameEstimate e;
    e.sampled = zelolun::estimatePixPower(image, level, params);
    e.fullScan = zelolun::evaluatePixPowerModel(averageEveryPixel(image), level, params);
    return e;
}

double errorPercent(double sampled, double fullScan) {
    return fullScan != 0 ? (sampled - fullScan) / fullScan * 100 : 0;
}

double errorAboveSelfPercent(double sampled, double fullScan, double self) {
    const double part = fullScan - self;
    if (part == 0) return sampled == fullScan ? 0 : std::numeric_limits<double>::quiet_NaN();
    return (sampled - fullScan) / part * 100;
}

}  // namespace pixpower
