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

PowerShares powerShares(const RgbaImage& image, int level, const zelolun::PixPowerParams& p) {
    PowerShares s;
    s.width = image.width;
    s.height = image.height;
    const size_t pixels = size_t(image.width) * image.height;
    if (pixels == 0) return s;
    const zelolun::ChannelAverages a = screenScan(image).averages();
    const double sum = double(a.red) + double(a.green) + double(a.blue);
    const double scale = double(level) / (99488250.0 * double(pixels));
    const double c[3] = {(p.r * a.red - p.mix * sum) * scale, (p.g * a.green - p.mix * sum) * scale,
                         (p.b * a.blue - p.mix * sum) * scale};
    s.share.resize(pixels);
    for (size_t i = 0; i < pixels; ++i) {
        const uint8_t* v = &image.rgba[i * 4];
        s.share[i] = c[0] * v[0] + c[1] * v[1] + c[2] * v[2];
        s.total += s.share[i];
    }
    return s;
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
            f.share += shares.share[i];
            for (int c = 0; c < 3; ++c) inside[c] += image.rgba[i * 4 + c];
        }
    }
    const uint64_t rest[3] = {whole.sum(0) - inside[0], whole.sum(1) - inside[1], whole.sum(2) - inside[2]};
    FullScan dark;
    dark.addSums(rest, whole.count());
    f.fullScanBlack = zelolun::evaluatePixPowerModel(dark.averages(), static_cast<uint8_t>(level), params);
    return f;
}

}  // namespace pixpower
