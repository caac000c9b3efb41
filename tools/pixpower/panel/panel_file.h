#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "tools/pixpower/panel/panel_model.h"

namespace pixpower {

// A panel model saved by `pixpower calibrate panel --write`, written and read here: a json
// object {"format": "pixpower panel model", "version": 1, "size": "WxH", "black_curve":
// {"offset", "scale", "exponent"}, "levels": [...]}, each level {"level", "black", "drop",
// "limit" (version 2, where the level has one),
// "curves": {"red"|"green"|"blue": {"points": [[value, power], ...], "form": "through" |
// "smooth" | "lines", "exponent", "scale" (smooth), "shape_level"}}, "together": {"product": {...},
// "geometric": {...}, "all_three"}} with the pairs named "red_green", "green_blue",
// "red_blue"; docs/panel.md says what each means.
// How far the model was off its maker's own screens, held out ("held_out_on_your_screens").
struct PanelHeldOut {
    size_t screens;  // readings of them
    double median, p95;  // |relative error|, percent
};

struct SavedPanel {
    PanelModel model;
    std::optional<std::pair<uint32_t, uint32_t>> size;
    std::optional<PanelHeldOut> heldOut;
};

// A model this far off its maker's own screens (median, percent) cannot follow the panel:
// a power monitor's noise is a fraction of a percent.
constexpr double kCannotFollow = 3;

// "the panel model is 16.7 % off your own screens ...": what a model that far off means.
std::string cannotFollowText(const PanelHeldOut& heldOut);

// Version 2 adds a level's brightness limit ("limit": {"load", "beyond"}); a model without
// one is written as version 1, which every earlier pixpower reads alike.
constexpr int kPanelFileVersion = 2;

// The file's text: what readPanelFile reads back exactly. Throws Failure naming `path` when
// a value is not a finite number (nothing is to be written then).
std::string panelFileText(const std::string& path, const SavedPanel& panel);

// Throws Failure naming the file and what is wrong with it.
SavedPanel readPanelFile(const std::string& path);

}  // namespace pixpower
