/*
 * Spreads the model's colour term over a screen's pixels. powerShares scans the image once for its
 * channel sums, shareWeights turns those into one weight per channel, and a second pass multiplies
 * each pixel's red, green and blue by the weights. Alpha is summed in the scan but carries no
 * weight.
 */
#include "tools/pixpower/estimate/power_shares.h"

#include <algorithm>
#include <memory>

#include "model/power_estimator.h"
#include "tools/pixpower/estimate/frame_estimate.h"
#include "tools/pixpower/input/frame_source.h"

namespace pixpower {
namespace {

}  // namespace

FullScan screenScan(const RgbaImage& image) {
    FullScan scan;
    scan.add(image.rgba.data(), uint64_t{image.width} * image.height);
    return scan;
}

double untruncatedPower(const uint64_t sums[3], uint64_t pixels, int level, const zelolun::PixPowerParams& p) {
    // Without pixels there are no averages to form, so the base power alone is returned instead of
    // dividing by zero.
    if (pixels == 0) return p.self;
    return zelolun::evaluatePixPowerModelAt(double(sums[0]) / double(pixels), double(sums[1]) / double(pixels),
                                            double(sums[2]) / double(pixels), static_cast<uint8_t>(level), p);
}

ShareWeights shareWeights(const FullScan& whole, int level, const zelolun::PixPowerParams& p) {
    ShareWeights w{{0, 0, 0}};
    const uint64_t pixels = whole.count();
    if (pixels == 0) return w;
    const double a[3] = {double(whole.sum(0)) / double(pixels), double(whole.sum(1)) / double(pixels),
                         double(whole.sum(2)) / double(pixels)};
    const double sum = a[0] + a[1] + a[2];
    // The exact colour term and the model's own, on truncated averages: the shares are of
    // the latter, the figure the reports give.
    const uint64_t sums[3] = {whole.sum(0), whole.sum(1), whole.sum(2)};
    const double exact = untruncatedPower(sums, pixels, level, p) - p.self;
    const double model = zelolun::evaluatePixPowerModel(whole.averages(), static_cast<uint8_t>(level), p) - p.self;
    // An exact colour term of 0 leaves no ratio to take, so the weights then stay uncorrected.
    const double toModel = exact != 0 ? model / exact : 1.0;
    const double scale = double(level) / (zelolun::pixPowerDivisor() * double(pixels)) * toModel;
    // With r = 2, mix = 0.5 and averages 10, 50 and 40, this is 2 × 10 − 0.5 × 100 = −30 before
    // scaling: a dim channel among brighter ones can weigh negative.
    w.channel[0] = (p.r * a[0] - p.mix * sum) * scale;
    w.channel[1] = (p.g * a[1] - p.mix * sum) * scale;
    w.channel[2] = (p.b * a[2] - p.mix * sum) * scale;
    return w;
}

PowerShares powerShares(const RgbaImage& image, int level, const zelolun::PixPowerParams& p) {
    PowerShares s;
    s.width = image.width;
    s.height = image.height;
    const size_t pixels = size_t(image.width) * image.height;
    // An empty image keeps an empty share list and a total of 0.
    if (pixels == 0) return s;
    const ShareWeights w = shareWeights(screenScan(image), level, p);
    s.share.resize(pixels);
    for (size_t i = 0; i < pixels; ++i) {
        const uint8_t* v = &image.rgba[i * 4];
        s.share[i] = w.channel[0] * v[0] + w.channel[1] * v[1] + w.channel[2] * v[2];
        s.total += s.share[i];
    }
    return s;
}

}  // namespace pixpower
