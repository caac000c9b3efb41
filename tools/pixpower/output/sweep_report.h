#pragma once

#include <ostream>
#include <vector>

#include "tools/pixpower/plot/plot.h"
#include "tools/pixpower/records/report_format.h"
#include "tools/pixpower/sampling/sampling_trials.h"

namespace pixpower {

// The error of the sampled estimate at each count over the images: median, 95th
// percentile and maximum, whole and above self, and the worst image. Table, csv, json.
void writeSweepReport(std::ostream& out, Format format, const SamplingTrials& trials,
                      const std::vector<CountSummary>& summaries);

// The columns the table prints, against the count, each count named on the axis.
PlotSpec sweepPlot(const SamplingTrials& trials, const std::vector<CountSummary>& summaries);

}  // namespace pixpower
