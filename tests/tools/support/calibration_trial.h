#pragma once

// A calibration trial: a simulated panel read through a noisy monitor on the template's
// rows and on content screens at three levels, calibrated by level, and the saved
// calibration checked against the panel's truth on other screens. The calibration test
// and the calibration study both run it.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/tools/support/panel_simulator.h"
#include "tests/tools/support/pixpower_run.h"
#include "tools/pixpower/base/error_stats.h"
#include "tools/pixpower/base/text_format.h"
#include "tools/pixpower/calibration/calibration_fit.h"
#include "tools/pixpower/estimate/frame_estimate.h"
#include "tools/pixpower/input/frame_source.h"
#include "tools/pixpower/input/load_image.h"
#include "tools/pixpower/plot/png_writer.h"

namespace pixpower {

inline const int kLevels[] = {255, 128, 26};

// Screens to fit on and other screens to check on, all of one size.
struct Corpus {
    std::vector<std::string> fit, check;
    uint32_t width = 0, height = 0;
};

inline Corpus mixedCorpus(const TempDir& dir, uint32_t width, uint32_t height) {
    Corpus corpus{{}, {}, width, height};
    std::filesystem::create_directories(dir.file("content"));
    for (uint32_t seed = 0; seed < 60; ++seed) {
        const std::string name = "content/mixed-" + std::to_string(seed) + ".png";
        writePng(dir.file(name), mixedScreen(width, height, seed), PngCompression::Quick);
        (seed % 2 == 0 ? corpus.fit : corpus.check).push_back(name);
    }
    return corpus;
}

// Real-world screens in `folder` (such as scripts/real_world_screens makes): in name order,
// two by two (a page's light and dark stay together) alternately to the fit and the check,
// then 30 of each spread over the whole, so that both hold pages light and dark and
// photographs.
inline Corpus realWorldCorpus(const std::string& folder) {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() == ".png") files.push_back(std::filesystem::absolute(entry.path()).string());
    }
    std::sort(files.begin(), files.end());
    std::vector<std::string> halves[2];
    for (size_t i = 0; i < files.size(); ++i) halves[(i / 2) % 2].push_back(files[i]);
    auto spread = [](const std::vector<std::string>& all) {
        std::vector<std::string> some;
        for (size_t k = 0; k < 30 && k < all.size(); ++k) some.push_back(all[k * all.size() / std::min<size_t>(30, all.size())]);
        return some;
    };
    Corpus corpus;
    corpus.fit = spread(halves[0]);
    corpus.check = spread(halves[1]);
    const RgbaImage first = loadImage(files.at(0));
    corpus.width = first.width;
    corpus.height = first.height;
    return corpus;
}

// The template in `screens` (calibrate screens wrote it there) with every row read off the
// panel through the monitor.
inline std::string filledTemplate(const SimulatedPanel& panel, const std::string& screens, NoisyMonitor& monitor) {
    std::istringstream rows(fileContents(screens + "/measurements.csv"));
    std::map<std::string, RgbaImage> drawn;
    std::string filled, line;
    while (std::getline(rows, line)) {
        const size_t comma = line.find(',');
        if (line.empty() || line[0] == '#' || line == "screen,level,power" || line.back() != ',') {
            filled += line + "\n";
            continue;
        }
        const int level = std::stoi(line.substr(comma + 1));
        const std::string name = line.substr(0, comma);
        auto screen = drawn.find(name);
        if (screen == drawn.end()) screen = drawn.emplace(name, loadImage(screens + "/" + name + ".png")).first;
        filled += line + exactDouble(monitor.read(panel.power(screen->second, level))) + "\n";
    }
    return filled;
}

// Screens from elsewhere are copied beside the readings, as an integrator keeps them; each
// fit screen read at `levels` through the monitor, as readings rows.
inline std::string contentRows(const SimulatedPanel& panel, const Corpus& corpus, const TempDir& dir,
                               const std::vector<int>& levels, NoisyMonitor& monitor) {
    std::filesystem::create_directories(dir.file("shots"));
    std::string rows;
    for (std::string name : corpus.fit) {
        if (name[0] == '/') {
            const std::string copy = "shots/" + std::filesystem::path(name).filename().string();
            std::filesystem::copy_file(name, dir.file(copy), std::filesystem::copy_options::skip_existing);
            name = copy;
        }
        const RgbaImage screen = loadImage(dir.file(name));
        for (int level : levels) rows += name + "," + std::to_string(level) + "," + exactDouble(monitor.read(panel.power(screen, level))) + "\n";
    }
    return rows;
}

struct LevelFigures {
    double toolMedian;         // what calibrate fit says its calibration does on unseen screens
    ErrorStats measured;       // what it does on the check screens
    ErrorStats templateOnly;   // what the calibration from the template's screens alone does there
};

// The device's estimates with a saved calibration at `level` on the check screens, against
// the panel's truth.
inline ErrorStats errorOnCheck(const SimulatedPanel& panel, const Corpus& corpus, const TempDir& dir, const std::string& cal,
                        int level) {
    std::vector<std::string> estimate = {"--calibration", cal, "--level", std::to_string(level), "--format", "json"};
    for (const std::string& name : corpus.check) estimate.push_back(name[0] == '/' ? name : dir.file(name));
    const Outcome estimated = run(estimate);
    EXPECT_EQ(estimated.status, 0) << estimated.err;
    std::vector<double> errors;
    for (const nlohmann::json& e : nlohmann::json::parse(estimated.out)) {
        const double truth = panel.power(loadImage(e["file"].get<std::string>()), level);
        EXPECT_GT(e["sampled"].get<double>(), 0) << e["file"] << " at level " << level;
        errors.push_back(percentOf(e["sampled"].get<double>() - truth, truth));
    }
    return summarizeErrors(errors);
}

// The template filled with the panel's readings, the fit screens read at each level, the
// calibration made by level, and its estimates on the check screens against the truth.
inline std::map<int, LevelFigures> calibrateAndCheck(const SimulatedPanel& panel, const Corpus& corpus, const TempDir& dir) {
    const std::string size = std::to_string(corpus.width) + "x" + std::to_string(corpus.height);
    const Outcome made = run({"calibrate", "screens", "--size", size, dir.file("screens")});
    EXPECT_EQ(made.status, 0) << made.err;
    NoisyMonitor monitor(0.004, 7);
    std::string filled = filledTemplate(panel, dir.file("screens"), monitor);
    const std::string templateOnly = dir.file("readings-template.csv"), templateCal = dir.file("cal-template.json");
    std::ofstream(templateOnly) << filled;
    filled += contentRows(panel, corpus, dir, {std::begin(kLevels), std::end(kLevels)}, monitor);
    const std::string readings = dir.file("readings.csv"), cal = dir.file("cal.json");
    std::ofstream(readings) << filled;
    const Outcome fit = run({"calibrate", "fit", "--by-level", "--format", "json", "--write", cal, readings});
    EXPECT_EQ(fit.status, 0) << fit.err;
    const nlohmann::json report = nlohmann::json::parse(fit.out);

    const Outcome fromTemplate = run({"calibrate", "fit", "--by-level", "--write", templateCal, templateOnly});
    EXPECT_EQ(fromTemplate.status, 0) << fromTemplate.err;

    std::map<int, LevelFigures> figures;
    for (const nlohmann::json& level : report["by_level"]) {
        const int l = level["level"].get<int>();
        EXPECT_TRUE(level["recommended"]["kept"].get<bool>()) << l;
        if (std::find(std::begin(kLevels), std::end(kLevels), l) == std::end(kLevels)) continue;  // the ladder alone
        EXPECT_EQ(level["content"]["screens"].get<size_t>(), corpus.fit.size());
        figures[l] = LevelFigures{level["content"]["held_out"]["median_error_percent"].get<double>(),
                                  errorOnCheck(panel, corpus, dir, cal, l), errorOnCheck(panel, corpus, dir, templateCal, l)};
    }
    return figures;
}


// The name a fit screen has beside the readings: screens from elsewhere are copied into
// shots/ by calibrateAndCheck.
inline std::string besideReadings(const std::string& name) {
    return name[0] == '/' ? "shots/" + std::filesystem::path(name).filename().string() : name;
}

// The best the device's model can do at a level with `samples` samples: its five
// coefficients fitted, kept positive, to the true power of the fit screens (relative
// error), on the check screens. Each screen is read and sampled once for every level.
class DeviceFloor {
public:
    DeviceFloor(const SimulatedPanel& panel, const Corpus& corpus, const TempDir& dir, int32_t samples)
        : panel_(panel), samples_(samples) {
        for (const std::string& name : corpus.fit) fit_.push_back(screen(dir, name));
        for (const std::string& name : corpus.check) check_.push_back(screen(dir, name));
    }

    ErrorStats at(int level) const {
        std::vector<CalibrationReading> fit;
        for (const Screen& s : fit_) fit.push_back(CalibrationReading{s.name, level, panel_.power(s.image, level), s.averages, true});
        std::vector<const CalibrationReading*> used;
        for (const CalibrationReading& r : fit) used.push_back(&r);
        const std::optional<zelolun::PixPowerParams> params = fitPositive(used, samples_, FitError::Relative);
        EXPECT_TRUE(params.has_value());
        std::vector<double> errors;
        for (const Screen& s : check_) {
            const CalibrationReading r{s.name, level, panel_.power(s.image, level), s.averages, true};
            errors.push_back(params ? percentOf(predictReading(*params, r) - r.power, r.power) : NAN);
        }
        return summarizeErrors(errors);
    }

private:
    struct Screen {
        std::string name;  // the fit tells screens apart by name
        RgbaImage image;
        zelolun::ChannelAverages averages;
    };
    Screen screen(const TempDir& dir, const std::string& name) const {
        Screen s{name, loadImage(name[0] == '/' ? name : dir.file(name)), {}};
        s.averages = frameAverages(*frameOfImage(std::make_shared<const RgbaImage>(s.image)), {samples_}).sampled[0];
        return s;
    }

    const SimulatedPanel panel_;
    const int32_t samples_;
    std::vector<Screen> fit_, check_;
};

}  // namespace pixpower
