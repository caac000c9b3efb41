#pragma once

#include <cstdint>
#include <vector>

#include "model/pix_power_params.h"
#include "tools/pixpower/estimate/full_scan.h"
#include "tools/pixpower/input/regions_file.h"
#include "tools/pixpower/input/rgba_image.h"

namespace pixpower {

// Where the device's model puts the power of a screen: its colour term is a quadratic form
// in the channel averages over every pixel, so it splits into one term per pixel, the
// pixel's channels against the model's gradient at the screen's exact averages (halved):
//   share = (Σ_c (k_c·ā_c − mix·(ā_r + ā_g + ā_b)) · v_c) × level / (6 × 255³ × pixels)
// The model takes the averages truncated to whole numbers, which the exact gradient does
// not: the shares are scaled by the truncated figure over the exact one, so that they add
// up to the full-scan figure minus `self` (to the last rounding) and a tiling of the screen
// to 100 %. A share may be negative where `mix` outweighs a channel.
struct PowerShares {
    uint32_t width = 0, height = 0;
    std::vector<double> share;  // per pixel, rows top to bottom, in the calibration's unit
    double total = 0;           // their sum
};
PowerShares powerShares(const RgbaImage& image, int level, const zelolun::PixPowerParams& params);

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
};
// The shares of the pixels of `region` that lie on the screen, summed.
double regionShare(const PowerShares& shares, const ScreenRegion& region);

// `whole` is the screen's full scan (screenScan), taken once for all its regions: a region
// costs a pass over its own pixels, and no copy of the screen.
RegionFigures regionFigures(const RgbaImage& image, const PowerShares& shares, const FullScan& whole,
                            const ScreenRegion& region, int level, const zelolun::PixPowerParams& params);
FullScan screenScan(const RgbaImage& image);

// The device's model on channel averages that are not truncated (sums over `pixels`), in
// its own order of operations.
double untruncatedPower(const uint64_t sums[3], uint64_t pixels, int level, const zelolun::PixPowerParams& params);

}  // namespace pixpower
