#pragma once

#include <array>
#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "tools/pixpower/calibration/calibration_readings.h"

namespace pixpower {

// A channel's curve takes a shape of its own from this many values (255 included); the
// channels-together terms are fitted at a level from this many screens of several channels.
constexpr size_t kOwnShape = 5;
constexpr size_t kOwnTogether = 8;

struct Rgb {
    int c[3];
};
// The colour of a uniform reading's screen.
Rgb rgbOf(const PanelReading& r);
int litChannels(const Rgb& c);

// A level's readings by what they show.
struct LevelData {
    int level;
    const PanelReading* black = nullptr;
    const PanelReading* white = nullptr;
    std::array<std::vector<const PanelReading*>, 3> single;  // each channel lit alone
    std::vector<const PanelReading*> together, patterns, content;
    // How many values of channel c alone the level measures.
    size_t shapePoints(int c) const;
};
std::map<int, LevelData> readingsByLevel(const std::vector<PanelReading>& readings);

// Whether a level measures every channel's shape and the channels together, so that it
// fits them itself.
bool richLevel(const LevelData& d);

inline std::string levelWord(int level) { return "level " + std::to_string(level); }

}  // namespace pixpower
