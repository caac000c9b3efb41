#include "tools/pixpower/sampling/pattern_discrepancy.h"

#include <algorithm>
#include <cmath>
#include <atomic>
#include <thread>
#include <vector>

#include "model/power_estimator.h"
#include "tools/pixpower/estimate/estimate_pool.h"

namespace pixpower {
namespace {

// Over the bands [a, b) of `cells`: max |share of samples in the band − (b − a) / cells|,
// from the counts of samples in each cell. With g(r) the share of samples below cell r
// less r / cells, that is the largest g less the smallest.
double bandDiscrepancy(const std::vector<uint32_t>& perCell, uint32_t samples) {
    const double cells = static_cast<double>(perCell.size());
    double below = 0, highest = 0, lowest = 0;
    for (size_t r = 0; r < perCell.size(); ++r) {
        below += perCell[r];
        const double g = below / samples - (r + 1) / cells;
        highest = std::max(highest, g);
        lowest = std::min(lowest, g);
    }
    return highest - lowest;
}

}  // namespace

double patternDiscrepancy(uint32_t width, uint32_t height, int32_t samples) {
    const zelolun::SamplePattern p = zelolun::pixPowerSamplePattern(uint64_t(width) * height, samples);
    if (p.count == 0 || width == 0 || height == 0) return NAN;
    std::vector<uint32_t> columns(width, 0), rows(height, 0);
    uint64_t index = p.first;
    for (uint32_t k = 0; k < p.count; ++k, index += p.step) {
        ++columns[index % width];
        ++rows[index / width];
    }
    return std::max(bandDiscrepancy(columns, p.count), bandDiscrepancy(rows, p.count));
}

std::vector<double> patternDiscrepancies(uint32_t width, uint32_t height, const std::vector<int32_t>& counts) {
    std::vector<double> d(counts.size(), NAN);
    std::atomic<size_t> next{0};
    std::vector<std::thread> workers;
    const unsigned threads = std::max(1u, std::min<unsigned>(usableCores(), static_cast<unsigned>(counts.size())));
    for (unsigned t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            for (size_t i = next++; i < counts.size(); i = next++) d[i] = patternDiscrepancy(width, height, counts[i]);
        });
    }
    for (std::thread& w : workers) w.join();
    return d;
}

}  // namespace pixpower
