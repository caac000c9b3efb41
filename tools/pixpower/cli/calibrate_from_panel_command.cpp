// pixpower calibrate fit --panel PANEL.json --screens DIR: the device's calibration at each
// level derived from a model of the panel over the screens the phone's users see.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>

#include "tools/pixpower/base/text_format.h"
#include "tools/pixpower/calibration/calibration_file.h"
#include "tools/pixpower/calibration/measurements.h"
#include "tools/pixpower/panel/panel_calibration.h"
#include "tools/pixpower/panel/panel_file.h"
#include "tools/pixpower/cli/calibrate_commands.h"
#include "tools/pixpower/cli/options.h"
#include "tools/pixpower/output/panel_report.h"
#include "tools/pixpower/records/whole_file.h"

namespace pixpower {
namespace {

// The images in `folder` the device's calibration is derived over: its PNGs, in name order.
std::vector<std::string> screensIn(const std::string& folder) {
    std::error_code error;
    std::vector<std::string> files;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::filesystem::path& path = it->path();
        std::string extension = path.extension().string();
        for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (extension == ".png") files.push_back(path.string());
    }
    if (error) throw Failure(folder, error.message());
    std::sort(files.begin(), files.end());
    if (files.empty()) throw Failure(folder, "holds no PNG screens to derive the calibration over");
    return files;
}

}  // namespace

// --panel: the device's arguments at each level derived from the panel model over the
// screens in --screens, checked on the measured readings.
int runFitFromPanel(const FitOptions& o, const Console& console) {
    std::optional<std::pair<uint32_t, uint32_t>> sizeFlag;
    if (!o.size.empty()) sizeFlag = screenSize(o.size, "--size");
    // The files named on the command line first, so that an output over one is said as
    // what was asked, before any of them is read; then the screens the readings name.
    refuseOutputsOverInputs({{"--write", o.write}}, {o.measurements, o.panel});
    const Measurements m = readMeasurements(o.measurements);
    const std::vector<std::string> screenFiles = screensIn(o.screens);
    std::vector<std::string> inputs = readingImages(m, o.measurements);
    inputs.insert(inputs.end(), {o.measurements, o.panel});
    inputs.insert(inputs.end(), screenFiles.begin(), screenFiles.end());
    refuseOutputsOverInputs({{"--write", o.write}}, inputs);
    const SavedPanel panel = readPanelFile(o.panel);
    sayPanelCannotFollow(console, o.panel, panel);
    const std::optional<std::pair<uint32_t, uint32_t>> size = readingsSize(m, sizeFlag, o.measurements);
    PanelCalibrationReport report;
    report.panelFile = o.panel;
    report.screensDir = o.screens;
    report.screens = screenFiles.size();
    report.samples = calibrationCount(o, size, console, &report.samplesWhy);
    const std::vector<CalibrationReading> measured = readingsOf(m, size, o.measurements, report.samples);
    std::vector<int> levels = {o.level};
    const bool byLevel = calibrateByLevel(o, measured);
    if (byLevel) {
        std::set<int> all;
        for (const CalibrationReading& r : measured) all.insert(r.level);
        levels.assign(all.begin(), all.end());
    }
    const std::vector<PanelScreen> screens = panelScreensOf(screenFiles, panel.model, levels, report.samples, size);
    report.levels = deriveFromPanel(screens, levels, measured, report.samples);
    writePanelCalibrationReport(console.out, o.format, report);
    for (const PanelDerivedLevel& l : report.levels) {
        if (!l.arguments || !l.worseThanReadings()) continue;
        sayWarning(console, "level " + std::to_string(l.level) + ": the calibration derived from " + printable(o.panel) +
                                " is " + rounded(l.measured.median, 1) + " % off the readings measured there (median), "
                                "the fit to those readings " + rounded(l.fromReadings->median, 1) +
                                " % held out: the screens may not tell the channels apart, or the panel model not "
                                "follow this panel (see its held-out figure in calibrate panel); calibrate fit "
                                "without --panel does better here");
    }
    if (o.write.empty()) return 0;
    SavedCalibration saved;
    saved.size = size;
    for (const PanelDerivedLevel& l : report.levels) {
        // Where the levels were not asked for, how to ask for one instead.
        const std::string instead = byLevel && !o.byLevel ? "; --level L makes one for level L alone" : "";
        if (!l.arguments) throw Failure(o.write, "no calibration at level " + std::to_string(l.level) + " to write (" + l.why + ")" + instead);
        if (!l.verdict.kept) throw Failure(o.write, "the device refuses the calibration at level " + std::to_string(l.level) + " (" + l.verdict.reason + ")" + instead);
        if (!l.wild.empty()) {
            throw Failure(o.write, "the calibration at level " + std::to_string(l.level) + " is not sane (" + l.wild +
                                       "): the screens in " + printable(o.screens) +
                                       " may not tell the channels apart (add screens of other colours), or the "
                                       "panel model not follow the panel" + instead);
        }
        if (byLevel) saved.byLevel.emplace_back(l.level, *l.arguments);
    }
    // The highest level's arguments stand where a by-level calibration is not read.
    saved.arguments = *report.levels.back().arguments;
    if (!byLevel) {
        saved.level = report.levels.back().level;
        saved.elsewhere = errorsElsewhere(report.levels.back().verdict.inForce, measured, *saved.level);
    }
    const std::string source = "derived from the panel model " + o.panel + " over " + std::to_string(screens.size()) +
                               " screens in " + o.screens;
    writeWholeFile(o.write, calibrationFileText(o.write, saved, source));
    if (o.format == Format::Table) {
        console.out << "\nwrote " << o.write << " (" << source << ")";
        if (saved.byLevel.empty()) console.out << ": ExtBatteryStats." << nativeSetParamCall(saved.arguments) << ";\n";
        else console.out << ", one calibration for each level, interpolated between them\n";
    }
    return 0;
}

}  // namespace pixpower
