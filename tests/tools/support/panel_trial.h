#pragma once

// A panel-model trial: a simulated panel read through a noisy monitor on every row of the
// panel template and on the fit screens at three levels, the panel model fitted, and its
// figure checked against the panel's truth on other screens. The panel test and the panel
// study both run it.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/tools/support/calibration_trial.h"

namespace pixpower {

struct PanelTrial {
    std::string readings, panel;  // the files, in the trial's folder
    nlohmann::json report;        // calibrate panel's json
    std::string warnings;         // what it said on stderr
};

inline PanelTrial fitPanelTrial(const SimulatedPanel& panel, const Corpus& corpus, const TempDir& dir) {
    const std::string size = std::to_string(corpus.width) + "x" + std::to_string(corpus.height);
    const Outcome made = run({"calibrate", "screens", "--panel", "--size", size, dir.file("screens")});
    EXPECT_EQ(made.status, 0) << made.err;
    NoisyMonitor monitor(0.004, 11);
    std::string filled = filledTemplate(panel, dir.file("screens"), monitor);
    filled += contentRows(panel, corpus, dir, {std::begin(kLevels), std::end(kLevels)}, monitor);
    PanelTrial trial{dir.file("readings.csv"), dir.file("panel.json"), {}, {}};
    std::ofstream(trial.readings) << filled;
    const Outcome fit = run({"calibrate", "panel", "--format", "json", "--write", trial.panel, trial.readings});
    EXPECT_EQ(fit.status, 0) << fit.err;
    if (fit.status == 0) trial.report = nlohmann::json::parse(fit.out);
    trial.warnings = fit.err;
    return trial;
}

// The panel figure of each check screen at `level` against the truth, in percent.
inline ErrorStats panelErrorOnCheck(const SimulatedPanel& panel, const Corpus& corpus, const TempDir& dir,
                                    const std::string& panelFile, int level) {
    std::vector<std::string> estimate = {"--panel", panelFile, "--level", std::to_string(level), "--format", "json"};
    for (const std::string& name : corpus.check) estimate.push_back(name[0] == '/' ? name : dir.file(name));
    const Outcome estimated = run(estimate);
    EXPECT_EQ(estimated.status, 0) << estimated.err;
    std::vector<double> errors;
    if (estimated.status != 0) return summarizeErrors(errors);
    for (const nlohmann::json& e : nlohmann::json::parse(estimated.out)) {
        const double truth = panel.power(loadImage(e["file"].get<std::string>()), level);
        errors.push_back(percentOf(e["panel"].get<double>() - truth, truth));
    }
    return summarizeErrors(errors);
}

// The device's calibration derived from the panel model over the fit screens, level by
// level (calibrate fit --panel --screens), saved in the trial's folder; with `refused`, a
// derivation refused as not sane is said there (and no file named) rather than failed.
inline std::string deriveFromPanelTrial(const PanelTrial& trial, const Corpus& corpus, const TempDir& dir,
                                        std::string* refused = nullptr) {
    // The fit screens in a folder of their own, as the screens the phone's users see.
    std::filesystem::create_directories(dir.file("users"));
    for (const std::string& name : corpus.fit) {
        const std::filesystem::path from = name[0] == '/' ? name : dir.file(name);
        std::filesystem::copy_file(from, dir.file("users/" + from.filename().string()), std::filesystem::copy_options::skip_existing);
    }
    const std::string cal = dir.file("cal-from-panel.json");
    const Outcome fit = run({"calibrate", "fit", "--by-level", "--panel", trial.panel, "--screens", dir.file("users"),
                             "--write", cal, "--format", "json", trial.readings});
    if (refused != nullptr && fit.status == 1 && fit.err.find("is not sane") != std::string::npos) {
        *refused = fit.err.substr(fit.err.rfind("pixpower: "));
        return "";
    }
    EXPECT_EQ(fit.status, 0) << fit.err;
    return cal;
}

}  // namespace pixpower
