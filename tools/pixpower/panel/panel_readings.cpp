/*
 * Sorts readings by level and by what their screens show, keeping pointers into the caller's
 * vector, which must therefore outlive the map without reallocating, and judges from those groups
 * whether a level has enough to be fitted by itself.
 */
#include "tools/pixpower/panel/panel_readings.h"

#include <algorithm>

namespace pixpower {

Rgb rgbOf(const PanelReading& r) {
    // Packed as 0xRRGGBB: 0xFF8000 gives 255, 128, 0.
    const uint32_t v = r.colours->colours[0];
    return Rgb{{int(v >> 16 & 255), int(v >> 8 & 255), int(v & 255)}};
}

int litChannels(const Rgb& c) { return (c.c[0] > 0) + (c.c[1] > 0) + (c.c[2] > 0); }

size_t LevelData::shapePoints(int c) const {
    std::vector<int> values;
    for (const PanelReading* r : single[c]) values.push_back(rgbOf(*r).c[c]);
    // std::unique drops only neighbouring repeats, hence the sort: 255, 128, 255 counts as 2.
    std::sort(values.begin(), values.end());
    return size_t(std::unique(values.begin(), values.end()) - values.begin());
}

std::map<int, LevelData> readingsByLevel(const std::vector<PanelReading>& readings) {
    std::map<int, LevelData> data;
    for (const PanelReading& r : readings) {
        LevelData& d = data[r.level];
        d.level = r.level;
        if (r.content) {
            d.content.push_back(&r);
        } else if (!r.colours->uniform()) {
            d.patterns.push_back(&r);
        } else {
            const Rgb colour = rgbOf(r);
            const int lit = litChannels(colour);
            if (lit == 0) {
                // Of several black readings at one level, the last stands.
                d.black = &r;
            } else if (lit == 1) {
                for (int c = 0; c < 3; ++c) {
                    if (colour.c[c] > 0) d.single[c].push_back(&r);
                }
            } else {
                // White also joins `together`, so it counts towards kOwnTogether.
                if (colour.c[0] == 255 && colour.c[1] == 255 && colour.c[2] == 255) d.white = &r;
                d.together.push_back(&r);
            }
        }
    }
    return data;
}

bool richLevel(const LevelData& d) {
    // Shapes need distinct values, while `together` counts repeated colours too.
    return d.shapePoints(0) >= kOwnShape && d.shapePoints(1) >= kOwnShape && d.shapePoints(2) >= kOwnShape &&
           d.together.size() >= kOwnTogether;
}

}  // namespace pixpower
