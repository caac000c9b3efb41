#pragma once

#include <cstdint>
#include <ostream>
#include <cmath>
#include <string>
#include <vector>

#include "model/pix_power_params.h"
#include "tools/pixpower/estimate/calibration_in_force.h"
#include "tools/pixpower/estimate/region_figures.h"
#include "tools/pixpower/records/budget_fields.h"
#include "tools/pixpower/records/report_format.h"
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
    // Where they fall in few columns (coversFewColumns): how far off the sampled figure is
    // likely, the pattern moved to other columns of this screen (movedPatternError); else NaN.
    double likelyError = NAN;
    std::string frame;         // with --at: which frame of the source, "the frame from 2.4 s"
    std::vector<RegionFigures> regions;  // with --regions
    double panel = 0;          // with --panel: the panel model's power of the screen
    double panelBlack = 0;     // and of a black screen, above which its shares are
};

// The estimates of several stills (or frames, with --at) and what they rest on.
struct EstimateReport {
    zelolun::PixPowerParams params;
    int level = 255;
    std::vector<ImageEstimate> estimates;
    CalibrationSource source;  // where the parameters came from
    bool compare = false;      // each estimate against the first
    std::string at;            // with --at: "at 2.5 s", said of each frame
    bool regions = false;      // each estimate's regions
    bool views = false;        // the regions are views of a UI hierarchy
    std::string panelFile;     // with --panel: the panel model, and each estimate's panel figure
    BudgetReport budget;       // each estimate's verdict, where a budget or a baseline was given
};

// Table: where the calibration came from and the parameters once at the top, rounded
// figures, with `compare` each against the first (negative: less power), a line for each
// screen size whose samples fall in few columns; nothing at all when there is no estimate.
// Csv and json: exact figures, the calibration, the parameters and the sample pattern in
// every record.
void writeReport(std::ostream& out, Format format, const EstimateReport& report);

}  // namespace pixpower
