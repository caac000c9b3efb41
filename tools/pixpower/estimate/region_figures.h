#pragma once

#include <cstdint>
#include <vector>

#include "model/pix_power_params.h"
#include "tools/pixpower/estimate/full_scan.h"
#include "tools/pixpower/estimate/power_shares.h"
#include "tools/pixpower/input/regions_file.h"
#include "tools/pixpower/input/rgba_image.h"

namespace pixpower {

// What lies in one region, clipped to the screen: its pixels' channel sums (whole numbers,
// exact) and, where per-pixel shares are given, their sum.
struct RegionSums {
    uint64_t channel[3] = {0, 0, 0};
    double shares = 0;
};

// Every region's sums in one pass down the image: each row's running sums taken once, and
// each region that covers the row adds its stretch of them, so that a region costs a step
// per row it covers, whatever its width, and nothing is held but a row. `shares`, where
// given, is of the image's size; its sums come from the same running sums, so that they
// differ from adding a region's pixels one by one only in rounding (a few units in the last
// place of the row's total).
std::vector<RegionSums> regionSums(const RgbaImage& image, const std::vector<ScreenRegion>& regions,
                                   const PowerShares* shares = nullptr);

// What each region holds on top: every pixel is given to the last region listed that covers
// it (for views, in document order, the one drawn over the others) and to no other, so that
// these sums add up over the regions to those of the pixels any region covers. One pass, as
// regionSums; along each band of rows between the regions' edges the pixels' owners are
// worked out once.
std::vector<RegionSums> ownedSums(const RgbaImage& image, const std::vector<ScreenRegion>& regions,
                                  const PowerShares* shares = nullptr);

// The screen's share weights on a region's channel sums.
double shareOf(const RegionSums& sums, const ShareWeights& weights);

// A region's part of the shares, and the full-scan figure of the screen with the region
// black: what darkening it would save, computed rather than taken from the share (the
// model squares its averages, so the parts of a screen do not add).
struct RegionFigures {
    ScreenRegion region;
    bool inside = true;  // false: the region lies (partly) outside the screen, clipped
    double share = 0;
    double fullScanBlack = 0;
    // What darkening it saves on the exact averages: the device truncates them to whole
    // numbers, so that a small region's figure with it black moves in steps.
    double savingUntruncated = 0;
    double panelShare = 0;  // with a panel model: the region's part of the panel's shares
    // Of views: the shares of the pixels the view holds on top (ownedSums), the device's and
    // the panel's.
    double ownShare = 0;
    double ownPanelShare = 0;
};

// From its sums (regionSums) and the screen's: `whole` is its full scan, `weights` its
// share weights. The screen with the region black has the screen's channel sums less the
// region's over the same pixels, whole numbers: its full scan exactly.
RegionFigures regionFigures(const RegionSums& sums, const ScreenRegion& region, uint32_t width, uint32_t height,
                            const FullScan& whole, const ShareWeights& weights, int level,
                            const zelolun::PixPowerParams& params);

}  // namespace pixpower
