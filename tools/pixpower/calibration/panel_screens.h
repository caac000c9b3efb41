#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/pixpower/calibration/calibration_screens.h"
#include "tools/pixpower/input/rgba_image.h"

namespace pixpower {

// What a model of the panel needs beyond the calibration screens: each channel alone at
// several values, channels lit together at equal and unequal values, and patterns of one
// colour on black over parts of the screen (the same pixels as a uniform screen, another
// mean: what the frame as a whole does).
const std::vector<CalibrationScreen>& panelScreens();

// `colour` on `percent` of the screen in bands of rows on black: of every 20 rows, the
// first percent / 5 lit.
RgbaImage bandedScreen(uint32_t width, uint32_t height, Colour colour, int percent);

// The levels where the template asks for every screen; at the ladder's other levels, the
// subset panelSubset() names.
const std::vector<int>& panelFullLevels();
const std::vector<std::string>& panelSubset();

// The readings file to fill in for the panel model (and the device's calibration, which
// takes the same file): every calibration and panel screen at the full levels, the subset
// at the ladder's other levels, the measuring time, and where the integrator's own screens
// go.
std::string panelTemplate(uint32_t width, uint32_t height);

}  // namespace pixpower
