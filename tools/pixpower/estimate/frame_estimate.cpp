#include "tools/pixpower/estimate/frame_estimate.h"

#include <cmath>
#include <limits>

#include "tools/pixpower/base/text_format.h"
#include "tools/pixpower/estimate/full_scan.h"

namespace pixpower {

FrameEstimate estimateFrame(const zelolun::PixelImage& image, uint8_t level,
                            const zelolun::PixPowerParams& params) {
    FrameEstimate e;
    e.sampled = zelolun::estimatePixPower(image, level, params);
    e.fullScan = zelolun::evaluatePixPowerModel(averageEveryPixel(image), level, params);
    return e;
}

double errorPercent(double sampled, double fullScan) { return percentOf(sampled - fullScan, fullScan); }

double errorAboveSelfPercent(double sampled, double fullScan, double self) {
    return percentOf(sampled - fullScan, fullScan - self);
}

}  // namespace pixpower
