#pragma once

#include <cstdint>
#include <ostream>
#include <optional>
#include <utility>

#include "tools/pixpower/records/report_format.h"
#include "tools/pixpower/sampling/count_choice.h"

namespace pixpower {

// What plan --target found: the count chosen for the budget over the images, its figures
// on them, and the held-out figures of the folds.
struct TargetReport {
    std::pair<uint32_t, uint32_t> size;
    double target;
    Statistic statistic;
    int32_t maxSamples;
    int folds;
    size_t images;
    CountChoice choice;
    ErrorStats inSample;
    HeldOut held;
    Interval heldInterval;             // of the held-out statistic, over the images
    std::optional<ErrorStats> checked;  // the chosen count on the --check images
    size_t checkImages;
};

// Table or json, with what the count costs on the device against its own.
void writeTargetReport(std::ostream& out, Format format, const TargetReport& report);

}  // namespace pixpower
