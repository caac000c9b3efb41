#pragma once

#include <cmath>
#include <vector>

#include "tools/pixpower/panel/panel_model.h"

namespace pixpower {

// A panel model with every term in use, at two measured levels.
inline PanelModel testPanel() {
    std::vector<PanelLevel> levels;
    for (int level : {40, 200}) {
        PanelLevel l;
        l.level = level;
        l.black = 30 + level / 4.0;
        l.frame.drop = 0.12;
        if (level == 200) l.frame.knee = 0.3, l.frame.beyond = 0.4;  // a brightness limit at one of them
        for (int c = 0; c < 3; ++c) {
            l.curves[c].form = c == 2 ? CurveForm::Lines : CurveForm::Through;
            l.curves[c].exponent = 2.1 + 0.2 * c;
            for (int v : {20, 64, 130, 255}) l.curves[c].points.emplace_back(v, (100 + 60 * c) * level / 255.0 * std::pow(v / 255.0, 2.2));
        }
        l.product = {-0.2, -0.05, -0.1};
        l.geometric = {0.03, 0.01, -0.02};
        l.allThree = 0.04;
        levels.push_back(l);
    }
    return PanelModel(levels, BlackCurve{30, 50, 1.1});
}

}  // namespace pixpower
