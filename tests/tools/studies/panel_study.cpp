// The panel study: the panel-model trial on real-world screens, for the simulated panels the
// tests use and for panels of forms the model was not written for (a local-dimming LCD
// among them, which it cannot follow), with the panel figure's error at the levels a phone
// is at (measured ones and between), the model's own held-out figure there, and the
// device's calibration derived from the model beside the best the device can do. Not part
// of the suites:
//   panel_study SCREENS-DIR [KEEP-DIR]
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>

#include "tests/tools/support/panel_trial.h"
#include "tests/tools/support/study_support.h"

namespace pixpower {
namespace {

// Panels no test uses, of forms the model does not assume: sRGB-like tone curves,
// subpixels together drawing less by the smaller of the two, a supply that sags
// hyperbolically; and an LCD whose white draws less than black.
SimulatedPanel unseenSrgbPanel() {
    SimulatedPanel p{"unseen-srgb-oled", 32, 70, {150, 160, 340}, 2.2, 1.1, 1.45};
    p.gammas = {2.0, 2.2, 2.5};
    p.steepen = 0.3;
    p.srgbCurve = true;
    p.minOverlap = 0.08;
    p.sag = 0.22;
    return p;
}
SimulatedPanel unseenMixedPanel() {
    SimulatedPanel p{"unseen-mixed-oled", 60, 40, {110, 190, 260}, 2.4, 1.0, 1.2};
    p.gammas = {2.3, 2.1, 2.7};
    p.steepen = 0.5;
    p.overlap = 0.12;
    p.minOverlap = 0.05;
    p.sag = 0.1;
    return p;
}
SimulatedPanel unseenLcdPanel() {
    SimulatedPanel p{"unseen-lcd", 40, 450, {-6, -8, -10}, 2.2, 0.8, 1.0};
    p.srgbCurve = true;
    return p;
}

// An OLED whose driver limits bright frames harder than the tests' does, with a sag beside
// it and steeper blue.
SimulatedPanel unseenLimitedPanel() {
    SimulatedPanel p{"unseen-limited-oled", 35, 50, {160, 200, 350}, 2.2, 1.0, 1.3};
    p.gammas = {2.1, 2.2, 2.6};
    p.steepen = 0.4;
    p.sag = 0.05;
    p.limit = 330;
    p.limitSlope = 0.2;
    return p;
}

class PanelStudy : public ::testing::TestWithParam<int> {};

TEST_P(PanelStudy, EveryLevel) {
    SimulatedPanel dimming = curvedLcdPanel();
    dimming.name = "unseen-local-dimming-lcd";
    dimming.dimmingZones = 6;
    const SimulatedPanel panels[] = {curvedOledPanel(), nonAdditivePanel(), curvedLcdPanel(), pentileOledPanel(),
                                     limitedOledPanel(), unseenSrgbPanel(), unseenMixedPanel(), unseenLcdPanel(),
                                     unseenLimitedPanel(), dimming};
    const SimulatedPanel& panel = panels[GetParam()];
    TempDir dir;
    const Corpus corpus = realWorldCorpus(studyFolders().screens);
    const PanelTrial trial = fitPanelTrial(panel, corpus, dir);
    const nlohmann::json& held = trial.report["held_out"];
    std::printf("%s panel, %zu screens to fit, %zu to check (%ux%u); the model's held-out figure on the fit screens: "
                "median %.2f %%, p95 %.2f %%\n",
                panel.name.c_str(), corpus.fit.size(), corpus.check.size(), corpus.width, corpus.height,
                held["median_error_percent"].get<double>(), held["p95_error_percent"].get<double>());
    if (!trial.report.is_object()) return;
    // A model that cannot follow the panel, or a panel the device's model cannot (a brightness
    // limit), may derive no calibration the device should take.
    std::string refused;
    const std::string cal = deriveFromPanelTrial(trial, corpus, dir, &refused);
    const bool derived = !cal.empty() && std::filesystem::exists(cal);
    if (!refused.empty()) std::printf("  the derived calibration is refused: %s", refused.c_str());
    const int32_t samples =
        derived ? nlohmann::json::parse(fileContents(cal))["arguments"]["sampling"].get<int32_t>() : 800;
    const DeviceFloor floors(panel, corpus, dir, samples);
    // The model's own figure at each level: where the screens were measured, their held-out
    // error; at a level between, the larger of the two levels either side left out.
    std::map<int, double> leftOut;
    for (const nlohmann::json& l : trial.report["by_level"]) {
        if (l.contains("left_out")) leftOut[l["level"].get<int>()] = l["left_out"]["median_error_percent"].get<double>();
    }
    std::printf("  level  panel: median     p95     max   own median   device from it: median   floor median\n");
    for (int level : {10, 26, 37, 40, 50, 64, 77, 90, 128, 143, 200, 217, 255}) {
        const ErrorStats e = panelErrorOnCheck(panel, corpus, dir, trial.panel, level);
        double own = NAN;
        for (const nlohmann::json& l : trial.report["by_level"]) {
            if (l["level"] == level && l["held_out"].is_object()) own = l["held_out"]["median_error_percent"].get<double>();
        }
        const auto above = leftOut.upper_bound(level);
        if (std::isnan(own) && above != leftOut.end() && above != leftOut.begin()) {
            own = std::max(std::prev(above)->second, above->second);
        }
        const ErrorStats device = derived ? errorOnCheck(panel, corpus, dir, cal, level) : ErrorStats{0, NAN, NAN, NAN};
        const ErrorStats floor = floors.at(level);
        std::printf("  %5d %12.2f %% %5.2f %% %5.2f %% %9.2f %% %20.2f %% %12.2f %%\n", level, e.median, e.p95, e.max, own,
                    device.median, floor.median);
    }
    if (trial.report["between_levels"].is_object()) {
        std::printf("  between the measured levels, each left out: median %.2f %%\n",
                    trial.report["between_levels"]["median_error_percent"].get<double>());
    }
    keepTrial(dir, panel.name);
}

INSTANTIATE_TEST_SUITE_P(Panels, PanelStudy, ::testing::Range(0, 10));

}  // namespace
}  // namespace pixpower

int main(int argc, char** argv) { return pixpower::studyMain(argc, argv, "panel_study"); }
