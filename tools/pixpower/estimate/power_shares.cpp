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
    if (pixels == 0) return p.self;
    const double r = double(sums[0]) / double(pixels), g = double(sums[1]) / double(pixels),
                 b = double(sums[2]) / double(pixels);
    double q = g * p.g * g;
    q = q + r * p.r * r;
    q = q + b * p.b * b;
    const double s = r + g + b;
    q = q - s * p.mix * s;
    return q * level / 99488250.0 + p.self;
}

PowerShares powerShares(const RgbaImage& image, int level, const zelolun::PixPowerParams& p) {
    PowerShares s;
    s.width = image.width;
    s.height = image.height;
    const size_t pixels = size_t(image.width) * image.height;
    if (pixels == 0) return s;
    const FullScan whole = screenScan(image);
    const double a[3] = {double(whole.sum(0)) / double(pixels), double(whole.sum(1)) / double(pixels),
                         double(whole.sum(2)) / double(pixels)};
    const double sum = a[0] + a[1] + a[2];
    // The exact colour term and the model's own, on truncated averages: the shares are of
    // the latter, the figure the reports give.
    const uint64_t sums[3] = {whole.sum(0), whole.sum(1), whole.sum(2)};
    const double exact = untruncatedPower(sums, pixels, level, p) - p.self;
    const double model = zelolun::evaluatePixPowerModel(whole.averages(), static_cast<uint8_t>(level), p) - p.self;
    const double toModel = exact != 0 ? model / exact : 1.0;
    const double scale = double(level) / (99488250.0 * double(pixels)) * toModel;
    const double c[3] = {(p.r * a[0] - p.mix * sum) * scale, (p.g * a[1] - p.mix * sum) * scale,
                         (p.b * a[2] - p.mix * sum) * scale};
    s.share.resize(pixels);
    for (size_t i = 0; i < pixels; ++i) {
        const uint8_t* v = &image.rgba[i * 4];
        s.share[i] = c[0] * v[0] + c[1] * v[1] + c[2] * v[2];
        s.total += s.share[i];
    }
    return s;
}

double regionShare(const PowerShares& shares, const ScreenRegion& region) {
    const uint32_t x1 = static_cast<uint32_t>(std::min<uint64_t>(uint64_t(region.x) + region.width, shares.width));
    const uint32_t y1 = static_cast<uint32_t>(std::min<uint64_t>(uint64_t(region.y) + region.height, shares.height));
    double sum = 0;
    for (uint32_t y = region.y; y < y1; ++y) {
        for (uint32_t x = region.x; x < x1; ++x) sum += shares.share[size_t(y) * shares.width + x];
    }
    return sum;
}

RegionFigures regionFigures(const RgbaImage& image, const PowerShares& shares, const FullScan& whole,
                            const ScreenRegion& region, int level, const zelolun::PixPowerParams& params) {
    RegionFigures f;
    f.region = region;
    const uint64_t right = uint64_t(region.x) + region.width, bottom = uint64_t(region.y) + region.height;
    f.inside = right <= image.width && bottom <= image.height;
    const uint32_t x1 = static_cast<uint32_t>(std::min<uint64_t>(right, image.width));
    const uint32_t y1 = static_cast<uint32_t>(std::min<uint64_t>(bottom, image.height));
    // The screen with the region black: its channel sums less the region's, over the same
    // pixels; the sums are whole numbers, so this is the full scan of that screen exactly.
    uint64_t inside[3] = {0, 0, 0};
    for (uint32_t y = region.y; y < y1; ++y) {
        for (uint32_t x = region.x; x < x1; ++x) {
            const size_t i = size_t(y) * image.width + x;
            for (int c = 0; c < 3; ++c) inside[c] += image.rgba[i * 4 + c];
        }
    }
    f.share = regionShare(shares, region);
    const uint64_t rest[3] = {whole.sum(0) - inside[0], whole.sum(1) - inside[1], whole.sum(2) - inside[2]};
    FullScan dark;
    dark.addSums(rest, whole.count());
    f.fullScanBlack = zelolun::evaluatePixPowerModel(dark.averages(), static_cast<uint8_t>(level), params);
    const uint64_t all[3] = {whole.sum(0), whole.sum(1), whole.sum(2)};
    f.savingUntruncated = untruncatedPower(rest, whole.count(), level, params) - untruncatedPower(all, whole.count(), level, params);
    return f;
}

}  // namespace pixpower
