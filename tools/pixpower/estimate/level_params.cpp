/*
 * Maps a backlight level onto an ascending, non-empty list of measured levels, by index: either
 * the nearest one, or a pair with a weight. blendText words what blendAt returns, so the text
 * follows the same choice of levels.
 */
#include "tools/pixpower/estimate/level_params.h"

#include <cstdlib>

namespace pixpower {

size_t nearestMeasured(const std::vector<int>& measured, int level) {
    size_t best = 0;
    for (size_t i = 1; i < measured.size(); ++i) {
        // The <= lets the later, higher level win a tie: with 100 and 120 measured, level 110
        // yields the index of 120.
        if (std::abs(measured[i] - level) <= std::abs(measured[best] - level)) best = i;
    }
    return best;
}

LevelBlend blendAt(const std::vector<int>& measured, int level) {
    if (level <= measured.front()) return LevelBlend{0, 0, 0};
    for (size_t i = 0; i + 1 < measured.size(); ++i) {
        if (level == measured[i]) return LevelBlend{i, i, 0};
        if (level < measured[i + 1]) {
            // With 160 and 255 measured, level 200 gives t = 40 / 95, about 0.42.
            return LevelBlend{i, i + 1, double(level - measured[i]) / double(measured[i + 1] - measured[i])};
        }
    }
    return LevelBlend{measured.size() - 1, measured.size() - 1, 0};
}

std::string blendText(const std::vector<int>& measured, int level) {
    const LevelBlend b = blendAt(measured, level);
    const std::string at = "at level " + std::to_string(level);
    if (b.between()) {
        return at + ", between the calibrations at " + std::to_string(measured[b.lower]) + " and " +
               std::to_string(measured[b.upper]);
    }
    const int served = measured[b.lower];
    if (served == level) return at + " as measured";
    return at + (level < served ? ", below the lowest calibrated level, " : ", above the highest calibrated level, ") +
           std::to_string(served) + ", whose calibration stands";
}

}  // namespace pixpower
