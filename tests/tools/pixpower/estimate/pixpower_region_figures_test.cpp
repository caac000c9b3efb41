// Regions measured in one pass down the screen: each region's sums are those of its own
// pixels, whatever the regions' overlaps, gaps, clipping and order, and its figures those of
// the screen with it blacked out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "model/power_estimator.h"
#include "tools/pixpower/estimate/region_figures.h"

namespace pixpower {
namespace {

RgbaImage noise(uint32_t width, uint32_t height, uint32_t seed) {
    std::mt19937 random(seed);
    RgbaImage image{width, height, std::vector<uint8_t>(size_t{width} * height * 4)};
    for (uint8_t& v : image.rgba) v = static_cast<uint8_t>(random());
    return image;
}

TEST(RegionFigures, EachRegionSumsItsOwnPixels) {
    const RgbaImage image = noise(97, 61, 5);
    PowerShares shares;
    shares.width = image.width;
    shares.height = image.height;
    std::mt19937 random(9);
    std::uniform_real_distribution<double> share(-0.5, 2.0);
    for (size_t i = 0; i < size_t{image.width} * image.height; ++i) shares.share.push_back(share(random));
    const std::vector<ScreenRegion> regions = {
        {"whole", 0, 0, 97, 61},      {"pixel", 96, 60, 1, 1},     {"clipped", 90, 50, 40, 40},
        {"beside", 97, 0, 5, 5},      {"below", 0, 61, 5, 5},      {"overlap-a", 10, 10, 30, 20},
        {"overlap-b", 20, 15, 30, 20}, {"same-row", 0, 15, 97, 1}, {"late", 3, 55, 2, 6},
        {"gap-after", 0, 0, 3, 2},     {"column", 40, 0, 1, 61},   {"corner", 0, 0, 1, 1},
    };
    const std::vector<RegionSums> sums = regionSums(image, regions, &shares);
    ASSERT_EQ(sums.size(), regions.size());
    double total = 0;
    for (double s : shares.share) total += std::fabs(s);
    for (size_t i = 0; i < regions.size(); ++i) {
        SCOPED_TRACE(regions[i].name);
        const ScreenRegion& r = regions[i];
        uint64_t channel[3] = {0, 0, 0};
        double own = 0;
        for (uint32_t y = r.y; y < std::min<uint32_t>(r.y + r.height, image.height); ++y) {
            for (uint32_t x = r.x; x < std::min<uint32_t>(r.x + r.width, image.width); ++x) {
                const size_t p = size_t(y) * image.width + x;
                for (int c = 0; c < 3; ++c) channel[c] += image.rgba[p * 4 + c];
                own += shares.share[p];
            }
        }
        for (int c = 0; c < 3; ++c) EXPECT_EQ(sums[i].channel[c], channel[c]) << c;
        EXPECT_NEAR(sums[i].shares, own, total * 1e-13);
    }
    // Without shares the channel sums are the same.
    const std::vector<RegionSums> plain = regionSums(image, regions);
    for (size_t i = 0; i < regions.size(); ++i) {
        for (int c = 0; c < 3; ++c) EXPECT_EQ(plain[i].channel[c], sums[i].channel[c]);
        EXPECT_EQ(plain[i].shares, 0);
    }
}

// A region's figure with it black is the full scan of the screen blacked out there, to the
// last bit; its share the screen's weights on its sums, as the per-pixel shares add up.
TEST(RegionFigures, WithItBlackIsTheBlackedOutScreensFullScan) {
    const RgbaImage image = noise(64, 80, 3);
    const zelolun::PixPowerParams params = {800, 39, 845, 905, 1715, 116};
    const FullScan whole = screenScan(image);
    const ShareWeights weights = shareWeights(whole, 200, params);
    const PowerShares perPixel = powerShares(image, 200, params);
    const std::vector<ScreenRegion> regions = {{"a", 5, 7, 20, 30}, {"b", 50, 70, 40, 40}};
    const std::vector<RegionSums> sums = regionSums(image, regions);
    for (size_t i = 0; i < regions.size(); ++i) {
        SCOPED_TRACE(regions[i].name);
        const RegionFigures f = regionFigures(sums[i], regions[i], image.width, image.height, whole, weights, 200, params);
        RgbaImage blacked = image;
        double share = 0;
        for (uint32_t y = regions[i].y; y < std::min<uint32_t>(regions[i].y + regions[i].height, 80); ++y) {
            for (uint32_t x = regions[i].x; x < std::min<uint32_t>(regions[i].x + regions[i].width, 64); ++x) {
                std::fill_n(&blacked.rgba[(size_t(y) * 64 + x) * 4], 3, 0);
                share += perPixel.share[size_t(y) * 64 + x];
            }
        }
        EXPECT_EQ(f.fullScanBlack, zelolun::evaluatePixPowerModel(screenScan(blacked).averages(), 200, params));
        EXPECT_NEAR(f.share, share, std::fabs(perPixel.total) * 1e-12);
        EXPECT_EQ(f.inside, i == 0);
    }
}

// Each pixel is held by the last region listed that covers it, and by no other: checked
// against a map of owners painted pixel by pixel, over random regions that overlap, nest,
// stick out of the screen or are empty, with the channel sums exact.
TEST(RegionFigures, EachPixelIsHeldByTheLastRegionOverIt) {
    const RgbaImage image = noise(83, 57, 11);
    PowerShares shares;
    shares.width = image.width;
    shares.height = image.height;
    for (size_t i = 0; i < size_t{image.width} * image.height; ++i) shares.share.push_back(double(i % 7) - 2.5);
    std::mt19937 random(21);
    for (int trial = 0; trial < 40; ++trial) {
        SCOPED_TRACE(trial);
        std::vector<ScreenRegion> regions;
        const int count = 1 + int(random() % 30);
        for (int k = 0; k < count; ++k) {
            ScreenRegion r;
            r.name = std::to_string(k);
            r.x = random() % 100;
            r.y = random() % 70;
            r.width = random() % 60;
            r.height = random() % 40;
            regions.push_back(r);
        }
        std::vector<int> owner(size_t{image.width} * image.height, -1);
        for (size_t k = 0; k < regions.size(); ++k) {
            const ScreenRegion& r = regions[k];
            for (uint32_t y = r.y; y < std::min<uint32_t>(r.y + r.height, image.height); ++y) {
                for (uint32_t x = r.x; x < std::min<uint32_t>(r.x + r.width, image.width); ++x) {
                    owner[size_t(y) * image.width + x] = int(k);
                }
            }
        }
        std::vector<RegionSums> painted(regions.size());
        for (size_t p = 0; p < owner.size(); ++p) {
            if (owner[p] < 0) continue;
            for (int c = 0; c < 3; ++c) painted[size_t(owner[p])].channel[c] += image.rgba[p * 4 + c];
            painted[size_t(owner[p])].shares += shares.share[p];
        }
        const std::vector<RegionSums> owned = ownedSums(image, regions, &shares);
        ASSERT_EQ(owned.size(), regions.size());
        for (size_t k = 0; k < regions.size(); ++k) {
            for (int c = 0; c < 3; ++c) EXPECT_EQ(owned[k].channel[c], painted[k].channel[c]) << k << " " << c;
            EXPECT_NEAR(owned[k].shares, painted[k].shares, 1e-9) << k;
        }
    }
    // Nothing covered, nothing held.
    const std::vector<RegionSums> none = ownedSums(image, {{"beside", 83, 0, 5, 5}, {"empty", 3, 3, 0, 9}});
    for (const RegionSums& s : none) EXPECT_EQ(s.channel[0] + s.channel[1] + s.channel[2], 0u);
}

}  // namespace
}  // namespace pixpower
