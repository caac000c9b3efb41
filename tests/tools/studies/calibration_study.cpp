// The calibration study: the calibration trial on real-world screens, for simulated panels
// of every kind (one that no test uses among them), with the error at each level the phone
// may be at, beside the best the device's model can do there. Not part of the suites:
//   calibration_study SCREENS-DIR [KEEP-DIR]
// SCREENS-DIR holds screens of one size (scripts/real_world_screens makes them); KEEP-DIR
// keeps each panel's screens, readings and calibration.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>

#include "tests/tools/support/calibration_trial.h"
#include "tests/tools/support/study_support.h"

namespace pixpower {
namespace {

// A panel none of the tests calibrate: a dimmer OLED-like panel with a steep blue and an IR
// drop, its emission rising faster still with the level.
SimulatedPanel unseenPanel() {
    SimulatedPanel p{"unseen-oled", 28, 60, {120, 150, 360}, 2.2, 1.1, 1.5};
    p.gammas = {2.1, 2.2, 2.8};
    p.steepen = 0.25;
    p.overlap = 0.1;
    p.irDrop = 0.1;
    return p;
}

class CalibrationStudy : public ::testing::TestWithParam<int> {};

TEST_P(CalibrationStudy, EveryLevel) {
    const SimulatedPanel panels[] = {curvedOledPanel(), nonAdditivePanel(), curvedLcdPanel(), unseenPanel()};
    const SimulatedPanel& panel = panels[GetParam()];
    TempDir dir;
    const Corpus corpus = realWorldCorpus(studyFolders().screens);
    calibrateAndCheck(panel, corpus, dir);
    const std::string cal = dir.file("cal.json");
    const int32_t samples = nlohmann::json::parse(fileContents(cal))["arguments"]["sampling"].get<int32_t>();
    const Outcome fit = run({"calibrate", "fit", "--by-level", "--format", "json", dir.file("readings.csv")});
    const nlohmann::json between = nlohmann::json::parse(fit.out)["between_levels"]["held_out"];
    std::printf("%s panel, %zu screens to fit, %zu to check (%ux%u); between-levels figure: median %.2f %%\n",
                panel.name.c_str(), corpus.fit.size(), corpus.check.size(), corpus.width, corpus.height,
                between.is_object() ? between["median_error_percent"].get<double>() : NAN);
    std::printf("  level   median     p95     max   floor median   floor p95\n");
    const DeviceFloor floors(panel, corpus, dir, samples);
    for (int level : {10, 26, 50, 90, 128, 160, 200, 230, 255}) {
        const ErrorStats e = errorOnCheck(panel, corpus, dir, cal, level);
        const ErrorStats f = floors.at(level);
        std::printf("  %5d %7.2f %% %5.2f %% %5.2f %% %9.2f %% %9.2f %%\n", level, e.median, e.p95, e.max, f.median, f.p95);
    }
    keepTrial(dir, panel.name);
}

INSTANTIATE_TEST_SUITE_P(Panels, CalibrationStudy, ::testing::Values(0, 1, 2, 3));

}  // namespace
}  // namespace pixpower

int main(int argc, char** argv) { return pixpower::studyMain(argc, argv, "calibration_study"); }
