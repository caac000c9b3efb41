// pixpower calibrate screens: the screens to show while a power monitor reads the phone, and
// the template of the readings.
#include <sys/stat.h>

#include <filesystem>
#include <memory>

#include "tools/pixpower/base/links.h"
#include "tools/pixpower/calibration/calibration_screens.h"
#include "tools/pixpower/calibration/measurements.h"
#include "tools/pixpower/cli/calibrate_commands.h"
#include "tools/pixpower/cli/options.h"
#include "tools/pixpower/input/text_file.h"
#include "tools/pixpower/panel/panel_template.h"
#include "tools/pixpower/plot/png_writer.h"
#include "tools/pixpower/records/whole_file.h"

namespace pixpower {
namespace {

struct ScreensOptions {
    std::string size;
    std::string directory;
    bool force = false;
    bool panel = false;
};

// Makes `folder` and the folders above it that are missing, by the rule every output
// follows: nothing is made inside a folder this user may not write (root included, where no
// one may).
void makeFolders(const std::string& asked, const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::path existing = folder;
    while (!existing.empty() && !std::filesystem::exists(existing, error)) existing = existing.parent_path();
    if (existing.empty()) existing = ".";
    if (existing != folder && std::filesystem::is_directory(existing, error)) refuseUnwritableFolder(asked, existing);
    std::filesystem::create_directories(folder, error);
    if (error) throw Failure(asked, error.message());
}

// What stands in measurements.csv already: readings kept unless --force, a template or
// nothing replaced. Empty when it may be written; else why it is kept.
std::string keptReadings(const std::string& csv, bool force) {
    struct stat info;
    if (force || stat(csv.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return "";
    try {
        const Measurements m = parseMeasurements(readTextFile(csv, "a csv of screen,level,power rows", 16L << 20), true);
        if (m.readings.empty()) return "";  // a template not yet filled in
        return "kept " + csv + ": it holds " + std::to_string(m.readings.size()) + " reading" +
               (m.readings.size() == 1 ? "" : "s") + " (--force replaces it with a blank template)";
    } catch (const Failure& failure) {
        return "kept " + csv + ": it is no blank template (" + failure.reason() + "; --force replaces it)";
    }
}

int runScreens(const ScreensOptions& o, const Console& console) {
    const std::pair<uint32_t, uint32_t> size = screenSize(o.size, "--size");
    const uint32_t width = size.first, height = size.second;
    if (o.directory.empty()) throw UsageError("OUTDIR is empty: name the folder the screens go to");
    // A link to a folder, made or not yet, is followed: the screens go where it leads.
    makeFolders(o.directory, followLinks(o.directory, o.directory));
    int status = 0;
    size_t written = 0;
    std::vector<CalibrationScreen> screens = calibrationScreens();
    if (o.panel) screens.insert(screens.end(), panelScreens().begin(), panelScreens().end());
    for (const CalibrationScreen& screen : screens) {
        const std::string file = (std::filesystem::path(o.directory) / (screen.name + ".png")).string();
        if (writeOrSay(console, [&] { writePng(file, drawCalibrationScreen(screen, width, height)); }) != 0) status = 1;
        else ++written;
    }
    const std::string csv = (std::filesystem::path(o.directory) / "measurements.csv").string();
    const std::string kept = keptReadings(csv, o.force);
    const std::string readingsTemplate = o.panel ? panelTemplate(width, height) : measurementsTemplate(width, height);
    const bool templateWritten = kept.empty() && writeOrSay(console, [&] { writeWholeFile(csv, readingsTemplate); }) == 0;
    if (!templateWritten && kept.empty()) status = 1;
    if (!kept.empty()) sayWarning(console, kept);
    const size_t all = screens.size();
    console.out << written << (written == all ? "" : " of " + std::to_string(all)) << " screens of " << width
                << "x" << height << " written";
    if (templateWritten) console.out << ", and " << csv << " to fill in";
    console.out << (status == 0 ? "\n" : "; the others could not be written (see above)\n");
    return status;
}

}  // namespace

CommandRunner addCalibrateScreens(CLI::App& screens) {
    auto o = std::make_shared<ScreensOptions>();
    screens.add_option("--size", o->size, "the phone's screen, WIDTHxHEIGHT")->required();
    screens.add_option("OUTDIR", o->directory, "where the PNGs and measurements.csv go")->required();
    screens.add_flag("--force", o->force, "replace a measurements.csv that holds readings with a blank template");
    screens.add_flag("--panel", o->panel,
                     "add the screens a model of the panel needs (calibrate panel), and a template for them all");
    return [o](const Console& console) { return runScreens(*o, console); };
}

}  // namespace pixpower
