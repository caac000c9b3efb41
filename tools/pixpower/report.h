#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "model/pix_power_params.h"

namespace pixpower {

struct ImageEstimate {
    std::string file;
    uint32_t width;
    uint32_t height;
    double sampled;            // exactly what the device computes
    double fullScan;           // the same model on the averages over every pixel
    double differencePercent;  // (sampled - fullScan) / fullScan × 100
};

enum class Format { Table, Csv, Json };

// Parameters in force once at the top (table) or in every record (csv, json).
void writeReport(std::ostream& out, Format format, const zelolun::PixPowerParams& params,
                 int level, const std::vector<ImageEstimate>& estimates);

// The shortest text that reads back as the same double.
std::string exactDouble(double value);

}  // namespace pixpower
