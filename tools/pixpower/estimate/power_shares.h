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

// The weight of each channel's value in a pixel's share (share = Σ_c weight_c × v_c) for a
// screen of full scan `whole`: a region's share is the same weights on its channel sums.
struct ShareWeights {
    double channel[3];
};
ShareWeights shareWeights(const FullScan& whole, int level, const zelolun::PixPowerParams& params);

FullScan screenScan(const RgbaImage& image);

// The device's model on channel averages that are not truncated (sums over `pixels`), in
// its own order of operations.
double untruncatedPower(const uint64_t sums[3], uint64_t pixels, int level, const zelolun::PixPowerParams& params);

}  // namespace pixpower
