#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "model/pix_power_params.h"
#include "tools/pixpower/estimate/calibration.h"
#include "tools/pixpower/output/report_format.h"
#include "tools/pixpower/sampling/pattern_coverage.h"

namespace pixpower {

struct ImageEstimate {
    std::string file;
    uint32_t width;
    uint32_t height;
    double sampled;            // exactly what the device computes
    double fullScan;           // the same model on the averages over every pixel
    double differencePercent;  // (sampled - fullScan) / fullScan × 100
    PatternCoverage coverage;  // where the samples fell
};

// Table: parameters once at the top, rounded figures, a line for each screen size whose
// samples fall in few columns; nothing at all when there is no estimate. Csv and json:
// exact figures, the parameters and the sample pattern in every record.
// `source` says where the parameters came from: with a calibration made level by level,
// the table says which levels the level's arguments came from, and every format carries it.
void writeReport(std::ostream& out, Format format, const zelolun::PixPowerParams& params,
                 int level, const std::vector<ImageEstimate>& estimates, const CalibrationSource& source = {});

}  // namespace pixpower
