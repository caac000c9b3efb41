#pragma once

#include <map>
#include <vector>

#include "tools/pixpower/panel/panel_fit.h"
#include "tools/pixpower/panel/panel_readings.h"

namespace pixpower {

// Where the readings are too few for a part of the model, or a fitted term sits at the edge
// of its range: warnings added to `fit`, whose levels and held-out figures are made.
// `drops` and `limits` are the frame-wide terms the levels fitted themselves.
void warnOfGaps(const std::vector<const LevelData*>& usable, const std::map<int, PanelLevelFit>& report,
                const std::map<int, double>& drops, const std::map<int, FrameTerm>& limits, PanelFit* fit);

}  // namespace pixpower
