#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/pix_power_params.h"
#include "tools/pixpower/base/failure.h"
#include "tools/pixpower/base/error_stats.h"

namespace pixpower {

// The sampled estimate against the full-image model for several sample counts over the
// same images, each image decoded once.
struct CountTrial {
    int32_t samples;
    std::vector<double> errorPercent;           // per image, signed
    std::vector<double> errorAboveSelfPercent;  // per image, signed; NaN where undefined
};

struct SamplingTrials {
    std::vector<std::string> files;  // the images that were read, in order
    std::vector<std::pair<uint32_t, uint32_t>> sizes;  // theirs
    std::vector<CountTrial> counts;  // in the order asked for
    std::vector<Failure> failures;   // images that could not be read, or had the wrong size
};

struct CountSummary {
    ErrorStats whole;
    ErrorStats aboveSelf;
    std::string worstFile;  // where the whole estimate is furthest off
    double worstPercent;    // signed
};

// The most error figures (images × counts) one set of trials holds: each is two doubles,
// so this keeps a run within about 1.6 GB. More is refused before any image is read.
constexpr uint64_t kMaxTrialFigures = 50000000;

// Throws UsageError when `images` × `counts` passes kMaxTrialFigures, saying what to cut.
void refuseTrialsTooLarge(size_t images, size_t counts, const std::string& countsFlag);

// `params` gives everything but the sample count. With `size`, images of another size
// are refused. An image that fails is left out and its failure kept.
SamplingTrials runSamplingTrials(const std::vector<std::string>& files,
                                 const std::vector<int32_t>& counts,
                                 const zelolun::PixPowerParams& params, uint8_t level,
                                 std::optional<std::pair<uint32_t, uint32_t>> size);

CountSummary summarizeTrial(const SamplingTrials& trials, const CountTrial& trial);

}  // namespace pixpower
