#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tools/pixpower/base/error_stats.h"
#include "tools/pixpower/calibration/calibration_readings.h"
#include "tools/pixpower/panel/panel_model.h"

namespace pixpower {

// What a level's model rests on.
struct PanelLevelFit {
    int level;
    size_t uniform = 0, patterns = 0, content = 0;  // readings of each kind at the level
    int shapeFrom = -1;                             // where the tone curves' shapes came from; -1: its own
    bool ownTogether = false;                       // the channels-together terms fitted here, not borrowed
    bool ownDrop = false;                           // the frame-wide term fitted here, not borrowed
    ErrorStats templateHeldOut{}, contentHeldOut{};
};

// A measured level left out, and the error on its readings of the model without it.
struct PanelLevelOut {
    int level;
    ErrorStats errors;
};

// One reading against the model: fitted with it, and predicted by a fit without it (NaN
// for the readings of black, white and each channel at 255, which anchor a level's model).
struct PanelRow {
    const PanelReading* reading;
    double fitted, heldOut;
};

struct PanelFit {
    PanelModel model;
    std::vector<PanelLevelFit> levels;
    std::vector<PanelRow> rows;
    ErrorStats templateHeldOut{}, contentHeldOut{};
    std::vector<std::string> warnings;  // where readings are too few for a part of the model
    // Each measured level between two others left out, its readings (yours where it has
    // them, else the template's) predicted by the model of the other levels: how the model
    // does where nobody measured.
    std::vector<PanelLevelOut> betweenByLevel;
    std::optional<ErrorStats> betweenLevels;  // over all of them; none with fewer than three levels
};

// The model from the readings: at each level with a black reading, each channel's curve
// through its readings alone, the channels-together terms from the screens of several
// channels, the frame-wide term from the patterns; a level that lacks the readings for a
// part takes it from the levels that have them. The integrator's own screens take no part:
// each is predicted as an unseen screen. Template readings are each predicted by the level
// fitted again without them. Throws Failure (no subject) when no level can be fitted.
PanelFit fitPanel(const std::vector<PanelReading>& readings);

}  // namespace pixpower
