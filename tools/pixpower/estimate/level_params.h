#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "model/pix_power_params.h"

namespace pixpower {

// Which measured level serves a backlight level: the nearest, the higher of two as near.
// `measured` is ascending and not empty.
size_t nearestMeasured(const std::vector<int>& measured, int level);

// How a calibration made level by level serves a backlight level: between two measured
// levels, each argument is interpolated linearly in the level between theirs; at a measured
// level, or beyond the lowest or the highest, that level's own arguments stand.
struct LevelBlend {
    size_t lower, upper;  // indices into `measured`; equal where one level serves alone
    double t;             // the upper level's weight, 0 where one serves alone
    bool between() const { return lower != upper; }
};
LevelBlend blendAt(const std::vector<int>& measured, int level);

// lower + (upper - lower) × t, which is exactly `lower` at t = 0.
inline double blended(double lower, double upper, double t) { return t == 0 ? lower : lower + (upper - lower) * t; }

// "at level 128 as measured", "at level 200, between the calibrations at 160 and 255",
// "at level 5, below the lowest calibrated level, 10, whose calibration stands".
std::string blendText(const std::vector<int>& measured, int level);

// The parameters in force at each backlight level: one record for them all, or, from a
// calibration made level by level, one for every level 0 to 255 from the measured levels'
// arguments (blendAt), as the Java side calls nativeSetParam again when the level changes.
// All records carry one sample count.
class LevelParams {
public:
    LevelParams(const zelolun::PixPowerParams& all) : params_{all} {}  // NOLINT: one record is the common case
    // `everyLevel` holds 256 records, level 0 first.
    LevelParams(std::vector<int> measured, std::vector<zelolun::PixPowerParams> everyLevel)
        : measured_(std::move(measured)), params_(std::move(everyLevel)) {}

    const zelolun::PixPowerParams& at(int level) const {
        return measured_.empty() ? params_[0] : params_[static_cast<size_t>(level < 0 ? 0 : level > 255 ? 255 : level)];
    }
    int32_t sampling() const { return params_[0].sampling; }
    bool byLevel() const { return !measured_.empty(); }
    const std::vector<int>& measured() const { return measured_; }

private:
    std::vector<int> measured_;
    std::vector<zelolun::PixPowerParams> params_;
};

}  // namespace pixpower
