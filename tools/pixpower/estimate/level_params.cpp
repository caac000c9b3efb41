#include "tools/pixpower/estimate/level_params.h"

#include <cstdlib>

namespace pixpower {

size_t nearestMeasured(const std::vector<int>& measured, int level) {
    size_t best = 0;
    for (size_t i = 1; i < measured.size(); ++i) {
        if (std::abs(measured[i] - level) <= std::abs(measured[best] - level)) best = i;
    }
    return best;
}

std::vector<std::pair<int, int>> levelBands(const std::vector<int>& measured) {
    std::vector<std::pair<int, int>> bands(measured.size(), {-1, -1});
    for (int level = 0; level <= 255; ++level) {
        std::pair<int, int>& band = bands[nearestMeasured(measured, level)];
        if (band.first < 0) band.first = level;
        band.second = level;
    }
    return bands;
}

}  // namespace pixpower
