#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tools/pixpower/calibration/calibration_fit.h"
#include "tools/pixpower/calibration/measurements.h"
#include "tools/pixpower/estimate/colour_counts.h"

namespace pixpower {

// A readings file's rows as the fits take them: what each screen shows.

// Whether a row's screen names an image of the integrator's own rather than one of the
// template's: a path, or a file name with an extension.
bool namesAnImage(const std::string& screen);

// Where a content row's image is: as written when absolute, else beside the readings file.
std::string imagePath(const std::string& screen, const std::string& readingsFile);

// The images the rows of `m` name, for the check that no output is written over them.
std::vector<std::string> readingImages(const Measurements& m, const std::string& readingsFile);

// The screen size the readings are for: `given` (--size), the template's line, or the
// first of the integrator's own screens.
std::optional<std::pair<uint32_t, uint32_t>> readingsSize(const Measurements& m,
                                                          const std::optional<std::pair<uint32_t, uint32_t>>& given,
                                                          const std::string& readingsFile);

// Each reading with what its screen shows: a uniform screen's colour, the averages over
// every pixel of a template screen that depends on the size, drawn once however many rows
// name it, or the averages of the device's `samples` samples of one of the integrator's own
// screens, read once however many rows name it. Every picture goes through the frame
// source and the estimate's one entry point, as an estimate of it would. Throws Failure
// naming the readings file and the line.
std::vector<CalibrationReading> readingsOf(const Measurements& m, const std::optional<std::pair<uint32_t, uint32_t>>& size,
                                           const std::string& readingsFile, int32_t samples);

// One reading as the panel model takes it: the colours its screen shows.
struct PanelReading {
    std::string screen;
    int level;
    double power;
    std::shared_ptr<const ColourCounts> colours;
    bool content;  // one of the integrator's own screens
    int line;
};

// Each reading with the colours of its screen: a template screen drawn at `size` (once
// however many rows name it), a screenshot read once through the frame source as an
// estimate reads it. Throws Failure naming the readings file and the line.
std::vector<PanelReading> panelReadingsOf(const Measurements& m, const std::optional<std::pair<uint32_t, uint32_t>>& size,
                                          const std::string& readingsFile);

}  // namespace pixpower
