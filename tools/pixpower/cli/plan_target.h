#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "model/pix_power_params.h"
#include "tools/pixpower/cli/console.h"
#include "tools/pixpower/output/report.h"
#include "tools/pixpower/sampling/count_choice.h"

namespace pixpower {

// plan --target: the count that meets an error budget on the images, by a rule that
// prefers robustly good counts, with its figures held out.
struct TargetRequest {
    std::pair<uint32_t, uint32_t> size;
    double target;
    Statistic statistic;
    int32_t maxSamples;
    int folds;
    uint8_t level;
    Format format;
    std::vector<std::string> images;
    std::vector<std::string> check;  // screens the choice never sees, to measure it on
};

// 0 when a count meets the target, 1 when none does (or an image failed).
int runPlanForTarget(const TargetRequest& request, const zelolun::PixPowerParams& params, const Console& console);

}  // namespace pixpower
