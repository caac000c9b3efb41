#include "tools/pixpower/estimate/region_figures.h"

#include <algorithm>

#include "model/power_estimator.h"

namespace pixpower {

namespace {

// A region's rows and columns on the screen, clipped; one wholly beside it covers none.
struct Span {
    size_t region;
    uint32_t x0, x1, y0, y1;
};

std::vector<Span> spansOnScreen(const std::vector<ScreenRegion>& regions, uint32_t width, uint32_t height) {
    std::vector<Span> spans;
    for (size_t i = 0; i < regions.size(); ++i) {
        const ScreenRegion& r = regions[i];
        const uint32_t x1 = static_cast<uint32_t>(std::min<uint64_t>(uint64_t(r.x) + r.width, width));
        const uint32_t y1 = static_cast<uint32_t>(std::min<uint64_t>(uint64_t(r.y) + r.height, height));
        if (r.x < x1 && r.y < y1) spans.push_back(Span{i, r.x, x1, r.y, y1});
    }
    return spans;
}

// One row's running sums, from 0 before its first pixel, so that any stretch of it is a
// difference: 255 × 65536 fits 32 bits.
class RunningRow {
public:
    RunningRow(const RgbaImage& image, const PowerShares* shares)
        : image_(image), shares_(shares), channel_(size_t{image.width + 1} * 3, 0),
          share_(shares != nullptr ? size_t{image.width} + 1 : 0, 0.0) {}

    void take(uint32_t y) {
        const uint32_t width = image_.width;
        const uint8_t* row = &image_.rgba[size_t(y) * width * 4];
        for (uint32_t x = 0; x < width; ++x) {
            for (int c = 0; c < 3; ++c) channel_[size_t(x + 1) * 3 + c] = channel_[size_t(x) * 3 + c] + row[size_t(x) * 4 + c];
        }
        if (shares_ != nullptr) {
            const double* share = &shares_->share[size_t(y) * width];
            for (uint32_t x = 0; x < width; ++x) share_[x + 1] = share_[x] + share[x];
        }
    }
    void addTo(RegionSums& out, uint32_t x0, uint32_t x1) const {
        for (int c = 0; c < 3; ++c) out.channel[c] += channel_[size_t(x1) * 3 + c] - channel_[size_t(x0) * 3 + c];
        if (shares_ != nullptr) out.shares += share_[x1] - share_[x0];
    }

private:
    const RgbaImage& image_;
    const PowerShares* shares_;
    std::vector<uint32_t> channel_;
    std::vector<double> share_;
};

// A stretch of a row and the region that holds it on top.
struct Run {
    uint32_t x0, x1;
    size_t region;
};

// Along a band of rows that `active` all cover, last listed first: each pixel's owner is the
// last region listed among those covering it. The regions are laid from the last down, each taking only the
// pixels still free, found by skipping over taken stretches (`nextFree`, its paths halved as
// they are walked), so that a band costs its width and its regions whatever they overlap.
std::vector<Run> ownersAlong(const std::vector<const Span*>& active, uint32_t width) {
    std::vector<uint32_t> nextFree(size_t{width} + 1);
    for (uint32_t x = 0; x <= width; ++x) nextFree[x] = x;
    auto find = [&](uint32_t x) {
        while (nextFree[x] != x) {
            nextFree[x] = nextFree[nextFree[x]];
            x = nextFree[x];
        }
        return x;
    };
    constexpr size_t kNone = ~size_t{0};
    std::vector<size_t> owner(width, kNone);
    for (const Span* s : active) {
        for (uint32_t x = find(s->x0); x < s->x1; x = find(x + 1)) {
            owner[x] = s->region;
            nextFree[x] = x + 1;
        }
    }
    std::vector<Run> runs;
    for (uint32_t x = 0; x < width;) {
        uint32_t end = x + 1;
        while (end < width && owner[end] == owner[x]) ++end;
        if (owner[x] != kNone) runs.push_back(Run{x, end, owner[x]});
        x = end;
    }
    return runs;
}

}  // namespace

std::vector<RegionSums> regionSums(const RgbaImage& image, const std::vector<ScreenRegion>& regions,
                                   const PowerShares* shares) {
    std::vector<RegionSums> sums(regions.size());
    const uint32_t height = image.height;
    std::vector<Span> spans = spansOnScreen(regions, image.width, height);
    if (spans.empty()) return sums;
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.y0 < b.y0; });
    RunningRow running(image, shares);
    std::vector<const Span*> active;
    size_t next = 0;
    for (uint32_t y = spans.front().y0; y < height && (next < spans.size() || !active.empty()); ++y) {
        while (next < spans.size() && spans[next].y0 == y) active.push_back(&spans[next++]);
        active.erase(std::remove_if(active.begin(), active.end(), [y](const Span* s) { return s->y1 <= y; }), active.end());
        if (active.empty()) {
            if (next < spans.size()) y = spans[next].y0 - 1;  // on to the next region's first row
            continue;
        }
        running.take(y);
        for (const Span* s : active) running.addTo(sums[s->region], s->x0, s->x1);
    }
    return sums;
}

std::vector<RegionSums> ownedSums(const RgbaImage& image, const std::vector<ScreenRegion>& regions,
                                  const PowerShares* shares) {
    std::vector<RegionSums> sums(regions.size());
    std::vector<Span> spans = spansOnScreen(regions, image.width, image.height);
    if (spans.empty()) return sums;
    // The bands: between consecutive top and bottom edges the same regions cover every row.
    std::vector<uint32_t> cuts;
    for (const Span& s : spans) {
        cuts.push_back(s.y0);
        cuts.push_back(s.y1);
    }
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    // Last listed first, as the owners are laid; a band takes those covering it.
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.region > b.region; });
    RunningRow running(image, shares);
    std::vector<const Span*> active;
    for (size_t band = 0; band + 1 < cuts.size(); ++band) {
        const uint32_t top = cuts[band], bottom = cuts[band + 1];
        active.clear();
        for (const Span& s : spans) {
            if (s.y0 <= top && s.y1 >= bottom) active.push_back(&s);
        }
        if (active.empty()) continue;
        const std::vector<Run> runs = ownersAlong(active, image.width);
        for (uint32_t y = top; y < bottom; ++y) {
            running.take(y);
            for (const Run& run : runs) running.addTo(sums[run.region], run.x0, run.x1);
        }
    }
    return sums;
}

double shareOf(const RegionSums& sums, const ShareWeights& weights) {
    return weights.channel[0] * double(sums.channel[0]) + weights.channel[1] * double(sums.channel[1]) +
           weights.channel[2] * double(sums.channel[2]);
}

RegionFigures regionFigures(const RegionSums& sums, const ScreenRegion& region, uint32_t width, uint32_t height,
                            const FullScan& whole, const ShareWeights& weights, int level,
                            const zelolun::PixPowerParams& params) {
    RegionFigures f;
    f.region = region;
    f.inside = !region.cutAtOrigin && uint64_t(region.x) + region.width <= width && uint64_t(region.y) + region.height <= height;
    f.share = shareOf(sums, weights);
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
