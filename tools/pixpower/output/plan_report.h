#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <vector>

#include "tools/pixpower/records/report_format.h"
#include "tools/pixpower/sampling/count_ranking.h"

namespace pixpower {

// The counts plan shows for a screen size, best first, and the one asked about.
struct PlanReport {
    uint32_t width, height;
    int32_t near;
    bool rangeGiven;  // --range: the --near count is shown for comparison
    std::vector<const Candidate*> shown;
    size_t images;  // measured on, 0 without images
};

// Table or json.
void writePlanReport(std::ostream& out, Format format, const PlanReport& report);

}  // namespace pixpower
