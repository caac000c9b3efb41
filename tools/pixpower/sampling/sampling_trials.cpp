#include "tools/pixpower/sampling/sampling_trials.h"

#include <algorithm>
#include <cmath>

#include "model/power_estimator.h"
#include "tools/pixpower/base/failure.h"
#include "tools/pixpower/estimate/estimate_pool.h"
#include "tools/pixpower/estimate/frame_estimate.h"
#include "tools/pixpower/input/frame_source.h"

namespace pixpower {

namespace {

// One image's part of the trials: its errors at every count, or why it has none.
struct ImageTrial {
    bool read = false;
    std::pair<uint32_t, uint32_t> size;
    std::optional<Failure> failure;
    std::vector<double> error, errorAboveSelf;  // by count
};

ImageTrial trialOf(const std::string& file, const std::vector<int32_t>& counts,
                   const zelolun::PixPowerParams& params, uint8_t level,
                   std::optional<std::pair<uint32_t, uint32_t>> size) {
    ImageTrial trial;
    FrameAverages averages;
    try {
        const SourceFrame still = readStill(file);
        const uint32_t width = static_cast<uint32_t>(still.frame->width), height = static_cast<uint32_t>(still.frame->height);
        if (size && (width != size->first || height != size->second)) {
            throw Failure(file, "is " + std::to_string(width) + "x" + std::to_string(height) + ", not " +
                                    std::to_string(size->first) + "x" + std::to_string(size->second));
        }
        trial.size = {width, height};
        // Every count from one pass over the pixels.
        averages = frameAverages(*still.frame, counts);
    } catch (const Failure& failure) {
        trial.failure = failure.about(file);
        return trial;
    }
    trial.read = true;
    const double fullScan = zelolun::evaluatePixPowerModel(averages.full, level, params);
    for (size_t c = 0; c < counts.size(); ++c) {
        const double sampled = zelolun::evaluatePixPowerModel(averages.sampled[c], level, params);
        trial.error.push_back(errorPercent(sampled, fullScan));
        trial.errorAboveSelf.push_back(errorAboveSelfPercent(sampled, fullScan, params.self));
    }
    return trial;
}

}  // namespace

void refuseTrialsTooLarge(size_t images, size_t counts, const std::string& countsFlag) {
    if (static_cast<uint64_t>(images) * counts <= kMaxTrialFigures) return;
    throw UsageError(std::to_string(images) + " images at " + std::to_string(counts) + " counts are " +
                     std::to_string(static_cast<uint64_t>(images) * counts) + " error figures, more than the " +
                     std::to_string(kMaxTrialFigures) + " one run holds; give fewer images or a smaller " +
                     countsFlag);
}

SamplingTrials runSamplingTrials(const std::vector<std::string>& files,
                                 const std::vector<int32_t>& counts,
                                 const zelolun::PixPowerParams& params, uint8_t level,
                                 std::optional<std::pair<uint32_t, uint32_t>> size) {
    // Decoding (zlib, mostly) is most of the work: the images go to a worker each, as many
    // workers as the process has cores, so that as many images as cores are decoded at
    // once; each is decoded once, measured at every count, and comes back in its place.
    std::vector<ImageTrial> perImage(files.size());
    {
        EstimatePool pool(static_cast<unsigned>(std::min<size_t>(std::max<size_t>(files.size(), 1), usableCores())));
        for (size_t i = 0; i < files.size(); ++i) {
            pool.submit([&, i] { perImage[i] = trialOf(files[i], counts, params, level, size); });
        }
        pool.finish();
    }

    SamplingTrials trials;
    for (int32_t n : counts) {
        trials.counts.push_back(CountTrial{n, {}, {}});
        trials.counts.back().errorPercent.reserve(files.size());
        trials.counts.back().errorAboveSelfPercent.reserve(files.size());
    }
    // Each image's figures are let go once they are laid out by count, so that they are
    // never held twice over.
    for (size_t i = 0; i < files.size(); ++i) {
        if (!perImage[i].read) {
            trials.failures.push_back(*perImage[i].failure);
            continue;
        }
        trials.files.push_back(files[i]);
        trials.sizes.push_back(perImage[i].size);
        for (size_t c = 0; c < counts.size(); ++c) {
            trials.counts[c].errorPercent.push_back(perImage[i].error[c]);
            trials.counts[c].errorAboveSelfPercent.push_back(perImage[i].errorAboveSelf[c]);
        }
        std::vector<double>().swap(perImage[i].error);
        std::vector<double>().swap(perImage[i].errorAboveSelf);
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
