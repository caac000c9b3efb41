#pragma once

#include <ostream>
#include <string>

#include "tools/pixpower/panel/panel_calibration.h"
#include "tools/pixpower/panel/panel_fit.h"
#include "tools/pixpower/records/report_format.h"

namespace pixpower {

// calibrate panel's report: what each level's model rests on and its held-out errors, on
// the integrator's own screens and on the template's. Json: {"readings", "levels",
// "held_out", "template_held_out", "by_level": [...]}.
void writePanelReport(std::ostream& out, Format format, const std::string& readingsFile, const PanelFit& fit);

// calibrate fit --panel's report: each level's arguments derived from the panel model over
// the screens, their error against the panel there, and on the readings measured at the
// level. Json: {"panel", "screens", "screen_count", "samples", "by_level": [...]}.
struct PanelCalibrationReport {
    std::string panelFile, screensDir;
    size_t screens = 0;
    int32_t samples = 0;
    std::string samplesWhy;
    std::vector<PanelDerivedLevel> levels;
};
void writePanelCalibrationReport(std::ostream& out, Format format, const PanelCalibrationReport& report);

}  // namespace pixpower
