#include "tools/pixpower/sampling/sampling_trials.h"

#include <cmath>

#include "model/power_estimator.h"
#include "tools/pixpower/base/failure.h"
#include "tools/pixpower/estimate/frame_estimate.h"
#include "tools/pixpower/estimate/full_scan.h"
#include "tools/pixpower/input/load_image.h"

namespace pixpower {

SamplingTrials runSamplingTrials(const std::vector<std::string>& files,
                                 const std::vector<int32_t>& counts,
                                 const zelolun::PixPowerParams& params, uint8_t level,
                                 std::optional<std::pair<uint32_t, uint32_t>> size) {
    SamplingTrials trials;
    for (int32_t n : counts) trials.counts.push_back(CountTrial{n, {}, {}});
    for (const std::string& file : files) {
        RgbaImage image;
        try {
            image = loadImage(file);
            if (size && (image.width != size->first || image.height != size->second)) {
                throw Failure(file, "is " + std::to_string(image.width) + "x" +
                                        std::to_string(image.height) + ", not " +
                                        std::to_string(size->first) + "x" + std::to_string(size->second));
            }
        } catch (const Failure& failure) {
            trials.failures.push_back(failure);
            continue;
        }
        trials.files.push_back(file);
        const zelolun::PixelImage view = image.view();
        // The full-image figure does not depend on the count: one pass over the pixels.
        const double fullScan = zelolun::evaluatePixPowerModel(averageEveryPixel(view), level, params);
        for (CountTrial& trial : trials.counts) {
            zelolun::PixPowerParams p = params;
            p.sampling = trial.samples;
            const double sampled = zelolun::estimatePixPower(view, level, p);
            trial.errorPercent.push_back(errorPercent(sampled, fullScan));
            trial.errorAboveSelfPercent.push_back(
                errorAboveSelfPercent(sampled, fullScan, params.self));
        }
    }
    return trials;
}

CountSummary summarizeTrial(const SamplingTrials& trials, const CountTrial& trial) {
    CountSummary s;
    s.whole = summarizeErrors(trial.errorPercent);
    s.aboveSelf = summarizeErrors(trial.errorAboveSelfPercent);
    s.worstPercent = 0;
    for (size_t i = 0; i < trial.errorPercent.size(); ++i) {
        if (s.worstFile.empty() || std::fabs(trial.errorPercent[i]) > std::fabs(s.worstPercent)) {
            s.worstFile = trials.files[i];
            s.worstPercent = trial.errorPercent[i];
        }
    }
    return s;
}

}  // namespace pixpower
