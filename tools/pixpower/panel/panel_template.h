#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pixpower {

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
