#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "model/pix_power_params.h"

namespace pixpower {

// Which measured level serves a backlight level: the nearest, the higher of two as near.
// `measured` is ascending and not empty.
size_t nearestMeasured(const std::vector<int>& measured, int level);

// The backlight levels each measured level serves, from and to, in the order of `measured`.
std::vector<std::pair<int, int>> levelBands(const std::vector<int>& measured);

// The parameters in force at each backlight level: one record for them all, or, from a
// calibration made level by level, one for each measured level that serves the levels
// nearest it, as the Java side calls nativeSetParam again when the backlight crosses
// into another band. All records carry one sample count.
class LevelParams {
public:
    LevelParams(const zelolun::PixPowerParams& all) : params_{all} {}  // NOLINT: one record is the common case
    LevelParams(std::vector<int> measured, std::vector<zelolun::PixPowerParams> params)
        : measured_(std::move(measured)), params_(std::move(params)) {}

    const zelolun::PixPowerParams& at(int level) const {
        return measured_.empty() ? params_[0] : params_[nearestMeasured(measured_, level)];
    }
    int32_t sampling() const { return params_[0].sampling; }
    bool byLevel() const { return !measured_.empty(); }
    const std::vector<int>& measured() const { return measured_; }
    const std::vector<zelolun::PixPowerParams>& records() const { return params_; }

private:
    std::vector<int> measured_;
    std::vector<zelolun::PixPowerParams> params_;
};

}  // namespace pixpower
