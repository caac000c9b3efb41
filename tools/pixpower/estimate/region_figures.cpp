#include "tools/pixpower/estimate/region_figures.h"

#include <algorithm>

#include "model/power_estimator.h"

namespace pixpower {

std::vector<RegionSums> regionSums(const RgbaImage& image, const std::vector<ScreenRegion>& regions,
                                   const PowerShares* shares) {
    std::vector<RegionSums> sums(regions.size());
    const uint32_t width = image.width, height = image.height;
    // Each region's rows and columns on the screen; one wholly beside it covers none.
    struct Span {
        size_t region;
        uint32_t x0, x1, y0, y1;
    };
    std::vector<Span> spans;
    for (size_t i = 0; i < regions.size(); ++i) {
        const ScreenRegion& r = regions[i];
        const uint32_t x1 = static_cast<uint32_t>(std::min<uint64_t>(uint64_t(r.x) + r.width, width));
        const uint32_t y1 = static_cast<uint32_t>(std::min<uint64_t>(uint64_t(r.y) + r.height, height));
        if (r.x < x1 && r.y < y1) spans.push_back(Span{i, r.x, x1, r.y, y1});
    }
    if (spans.empty()) return sums;
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.y0 < b.y0; });
    // Running sums along the row, from 0 before its first pixel: 255 × 65536 fits 32 bits.
    std::vector<uint32_t> running(size_t{width + 1} * 3, 0);
    std::vector<double> runningShares(shares != nullptr ? size_t{width} + 1 : 0, 0.0);
    std::vector<const Span*> active;
    size_t next = 0;
    for (uint32_t y = spans.front().y0; y < height && (next < spans.size() || !active.empty()); ++y) {
        while (next < spans.size() && spans[next].y0 == y) active.push_back(&spans[next++]);
        active.erase(std::remove_if(active.begin(), active.end(), [y](const Span* s) { return s->y1 <= y; }), active.end());
        if (active.empty()) {
            if (next < spans.size()) y = spans[next].y0 - 1;  // on to the next region's first row
            continue;
        }
        const uint8_t* row = &image.rgba[size_t(y) * width * 4];
        for (uint32_t x = 0; x < width; ++x) {
            for (int c = 0; c < 3; ++c) running[size_t(x + 1) * 3 + c] = running[size_t(x) * 3 + c] + row[size_t(x) * 4 + c];
        }
        if (shares != nullptr) {
            const double* share = &shares->share[size_t(y) * width];
            for (uint32_t x = 0; x < width; ++x) runningShares[x + 1] = runningShares[x] + share[x];
        }
        for (const Span* s : active) {
            RegionSums& out = sums[s->region];
            for (int c = 0; c < 3; ++c) out.channel[c] += running[size_t(s->x1) * 3 + c] - running[size_t(s->x0) * 3 + c];
            if (shares != nullptr) out.shares += runningShares[s->x1] - runningShares[s->x0];
        }
    }
    return sums;
}

RegionFigures regionFigures(const RegionSums& sums, const ScreenRegion& region, uint32_t width, uint32_t height,
                            const FullScan& whole, const ShareWeights& weights, int level,
                            const zelolun::PixPowerParams& params) {
    RegionFigures f;
    f.region = region;
    f.inside = uint64_t(region.x) + region.width <= width && uint64_t(region.y) + region.height <= height;
    f.share = weights.channel[0] * double(sums.channel[0]) + weights.channel[1] * double(sums.channel[1]) +
              weights.channel[2] * double(sums.channel[2]);
    f.panelShare = sums.shares;
    const uint64_t all[3] = {whole.sum(0), whole.sum(1), whole.sum(2)};
    const uint64_t rest[3] = {all[0] - sums.channel[0], all[1] - sums.channel[1], all[2] - sums.channel[2]};
    FullScan dark;
    dark.addSums(rest, whole.count());
    f.fullScanBlack = zelolun::evaluatePixPowerModel(dark.averages(), static_cast<uint8_t>(level), params);
    f.savingUntruncated = untruncatedPower(rest, whole.count(), level, params) - untruncatedPower(all, whole.count(), level, params);
    return f;
}

}  // namespace pixpower
