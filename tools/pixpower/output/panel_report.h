#pragma once

#include <ostream>
#include <string>

#include "tools/pixpower/calibration/panel_fit.h"
#include "tools/pixpower/output/report_format.h"

namespace pixpower {

// calibrate panel's report: what each level's model rests on and its held-out errors, on
// the integrator's own screens and on the template's. Json: {"readings", "levels",
// "held_out", "template_held_out", "by_level": [...]}.
void writePanelReport(std::ostream& out, Format format, const std::string& readingsFile, const PanelFit& fit);

}  // namespace pixpower
