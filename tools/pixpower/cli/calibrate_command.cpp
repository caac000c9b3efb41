// pixpower calibrate screens | fit: the screens to measure with a power monitor, and what
// the readings make of the device's calibration and of the model.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <memory>
#include <set>

#include "tools/pixpower/base/links.h"
#include "tools/pixpower/base/text_format.h"
#include "tools/pixpower/cli/commands.h"
#include "tools/pixpower/cli/options.h"
#include "tools/pixpower/calibration/calibration_file.h"
#include "tools/pixpower/calibration/calibration_readings.h"
#include "tools/pixpower/calibration/calibration_result.h"
#include "tools/pixpower/calibration/calibration_warnings.h"
#include "tools/pixpower/calibration/measurements.h"
#include "tools/pixpower/input/text_file.h"
#include "tools/pixpower/output/calibration_report.h"
#include "tools/pixpower/output/report_fields.h"
#include "tools/pixpower/sampling/count_ranking.h"
#include "tools/pixpower/sampling/pattern_coverage.h"
#include "tools/pixpower/calibration/calibration_screens.h"
#include "tools/pixpower/calibration/panel_calibration.h"
#include "tools/pixpower/calibration/panel_file.h"
#include "tools/pixpower/calibration/panel_fit.h"
#include "tools/pixpower/calibration/panel_screens.h"
#include "tools/pixpower/output/panel_report.h"
#include "tools/pixpower/output/png_writer.h"
#include "tools/pixpower/output/whole_file.h"

namespace pixpower {
namespace {

// The count calibrate fit carries by default, near which plan's best spread is taken: a
// count of this size keeps the sampled estimate within about 2 % on real screens.
constexpr int32_t kCalibrationNear = 1500;

struct CalibrateOptions {
    CLI::App* screens = nullptr;
    CLI::App* fit = nullptr;
    CLI::App* panel = nullptr;
    // screens
    std::string size;
    std::string directory;
    bool force = false;
    bool panelScreens = false;
    // fit
    std::string measurements;
    std::optional<double> self;
    int samples = deviceDefaults().sampling;
    CLI::Option* samplesOption = nullptr;
    int level = 255;
    CLI::Option* levelOption = nullptr;
    bool byLevel = false;
    std::string fitSize;
    Format format = Format::Table;
    std::string plot;
    std::string write;
    std::string use;
    std::string fitPanel, fitScreens;
    // panel
    std::string panelReadings;
    std::string panelSize;
    Format panelFormat = Format::Table;
    std::string panelWrite;
};

std::pair<uint32_t, uint32_t> screenSize(const std::string& text, const char* flag) {
    if (const auto size = parseScreenSize(text, kMaxPixels)) return *size;
    throw UsageError(std::string(flag) + " takes WIDTHxHEIGHT of at most " + std::to_string(kMaxPixels) +
                     " pixels, such as 1080x2400, not '" + text + "'");
}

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
        const Measurements m = parseMeasurements(readTextFile(csv, "a csv of screen,level,power rows", 16L << 20));
        return "kept " + csv + ": it holds " + std::to_string(m.readings.size()) + " reading" +
               (m.readings.size() == 1 ? "" : "s") + " (--force replaces it with a blank template)";
    } catch (const Failure& failure) {
        if (failure.reason().rfind("no readings", 0) == 0) return "";  // a template not yet filled in
        return "kept " + csv + ": it is no blank template (" + failure.reason() + "; --force replaces it)";
    }
}

int runScreens(const CalibrateOptions& o, const Console& console) {
    const std::pair<uint32_t, uint32_t> size = screenSize(o.size, "--size");
    const uint32_t width = size.first, height = size.second;
    if (o.directory.empty()) throw UsageError("OUTDIR is empty: name the folder the screens go to");
    // A link to a folder, made or not yet, is followed: the screens go where it leads.
    makeFolders(o.directory, followLinks(o.directory, o.directory));
    int status = 0;
    size_t written = 0;
    std::vector<CalibrationScreen> screens = calibrationScreens();
    if (o.panelScreens) screens.insert(screens.end(), panelScreens().begin(), panelScreens().end());
    for (const CalibrationScreen& screen : screens) {
        const std::string file = (std::filesystem::path(o.directory) / (screen.name + ".png")).string();
        if (writeOrSay(console, [&] { writePng(file, drawCalibrationScreen(screen, width, height)); }) != 0) status = 1;
        else ++written;
    }
    const std::string csv = (std::filesystem::path(o.directory) / "measurements.csv").string();
    const std::string kept = keptReadings(csv, o.force);
    const std::string readingsTemplate = o.panelScreens ? panelTemplate(width, height) : measurementsTemplate(width, height);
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

// Level by level where asked, or where the readings measure more than one level and no
// --level asks for one: a calibration for one level would serve the others silently.
bool calibrateByLevel(const CalibrateOptions& o, const std::vector<CalibrationReading>& readings) {
    if (o.byLevel) return true;
    if (o.levelOption->count() > 0) return false;
    std::set<int> levels;
    for (const CalibrationReading& r : readings) levels.insert(r.level);
    return levels.size() > 1;
}

// How a calibration for `own` alone does at each other level the readings measure, for the
// file to say where it is used there.
std::vector<OtherLevelError> errorsElsewhere(const zelolun::PixPowerParams& inForce,
                                             const std::vector<CalibrationReading>& readings, int own) {
    std::set<int> levels;
    for (const CalibrationReading& r : readings) levels.insert(r.level);
    std::vector<OtherLevelError> errors;
    for (int level : levels) {
        if (level == own) continue;
        const ErrorStats e = errorAtLevel(inForce, readings, level);
        errors.push_back(OtherLevelError{level, e.median, e.p95});
    }
    return errors;
}

// --write: the recommended calibration (every level's with --by-level), unless --use says
// the device's own or the least-squares fit; and the Java call that sets it.
void saveCalibration(const CalibrateOptions& o, const CalibrationResult& report,
                     const std::optional<std::pair<uint32_t, uint32_t>>& size, const Console& console) {
    CalibrationArguments saved;
    DeviceVerdict verdict;
    std::string source;
    std::vector<std::pair<int, CalibrationArguments>> byLevel;
    if (o.use == "fit") {
        if (!report.fit.available || !report.fitVerdict->kept) {
            throw Failure(o.write, "no fit the device keeps to write (" +
                                       (report.fit.available ? report.fitVerdict->reason : report.fit.why) + ")");
        }
        saved = report.fit.arguments;
        verdict = *report.fitVerdict;
        source = "fit";
    } else if (o.use == "direct") {
        if (!report.direct) throw Failure(o.write, "no device calibration to write (" + report.directWhy + ")");
        saved = *report.direct;
        verdict = report.directVerdict;
        source = "direct";
    } else {
        const CalibrationCandidate* chosen = report.atLevel().chosen();
        if (chosen == nullptr) throw Failure(o.write, "no calibration at level " + std::to_string(report.level) + " to write");
        saved = chosen->arguments;
        verdict = chosen->verdict;
        source = recommendedSource(report);
        if (report.byLevel) byLevel = recommendedByLevel(report);
    }
    SavedCalibration file{saved, byLevel, size, std::nullopt, {}};
    if (byLevel.empty()) {
        file.level = report.level;
        file.elsewhere = errorsElsewhere(verdict.inForce, report.readings, report.level);
    }
    writeWholeFile(o.write, calibrationFileText(o.write, file, source));
    if (!verdict.kept) sayWarning(console, o.write + ": the device refuses this calibration (" + verdict.reason + ")");
    if (o.format == Format::Table) {
        console.out << "\nwrote " << o.write << " (" << source << ")";
        if (byLevel.empty()) {
            console.out << ": ExtBatteryStats." << nativeSetParamCall(saved) << ";\n";
        } else {
            console.out << ", one calibration for each measured level, interpolated between them; the Java side:\n"
                        << javaSide(report);
        }
    }
}

// The count the calibration carries: --samples, else the one plan puts first for the
// screen's size, else the device's default; and a warning when its samples fall in few
// columns of the screen.
int32_t calibrationCount(const CalibrateOptions& o, const std::optional<std::pair<uint32_t, uint32_t>>& size,
                         const Console& console, std::string* why) {
    int32_t samples = deviceDefaults().sampling;
    if (o.samplesOption->count() > 0) {
        Calibration count;
        count.samples = o.samples;
        samples = paramsInForce(count, console).sampling;
        *why = "as --samples gives it";
    } else if (size) {
        samples = bestSpreadCount(size->first, size->second, kCalibrationNear);
        const std::string wh = std::to_string(size->first) + "x" + std::to_string(size->second);
        *why = "the count plan ranks first near " + std::to_string(kCalibrationNear) + " for " + wh +
               " (plan --size " + wh + " --near " + std::to_string(kCalibrationNear) + ")";
    } else {
        *why = "the device's default; with --size the count suits the screen";
    }
    if (size) {
        const PatternCoverage coverage = describePattern(size->first, size->second, samples, false);
        const std::string note = fewColumnsNote(coverage, size->first, size->second);
        if (!note.empty()) sayWarning(console, note.substr(6, note.size() - 7));
    }
    return samples;
}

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

// --panel: the device's arguments at each level derived from the panel model over the
// screens in --screens, checked on the measured readings.
int runFitFromPanel(const CalibrateOptions& o, const Console& console) {
    std::optional<std::pair<uint32_t, uint32_t>> sizeFlag;
    if (!o.fitSize.empty()) sizeFlag = screenSize(o.fitSize, "--size");
    // The files named on the command line first, so that an output over one is said as
    // what was asked, before any of them is read; then the screens the readings name.
    refuseOutputsOverInputs({{"--write", o.write}}, {o.measurements, o.fitPanel});
    const Measurements m = readMeasurements(o.measurements);
    const std::vector<std::string> screenFiles = screensIn(o.fitScreens);
    std::vector<std::string> inputs = readingImages(m, o.measurements);
    inputs.insert(inputs.end(), {o.measurements, o.fitPanel});
    inputs.insert(inputs.end(), screenFiles.begin(), screenFiles.end());
    refuseOutputsOverInputs({{"--write", o.write}}, inputs);
    const SavedPanel panel = readPanelFile(o.fitPanel);
    sayPanelCannotFollow(console, o.fitPanel, panel);
    const std::optional<std::pair<uint32_t, uint32_t>> size = readingsSize(m, sizeFlag, o.measurements);
    PanelCalibrationReport report;
    report.panelFile = o.fitPanel;
    report.screensDir = o.fitScreens;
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
        sayWarning(console, "level " + std::to_string(l.level) + ": the calibration derived from " + printable(o.fitPanel) +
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
                                       "): the screens in " + printable(o.fitScreens) +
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
    const std::string source = "derived from the panel model " + o.fitPanel + " over " + std::to_string(screens.size()) +
                               " screens in " + o.fitScreens;
    writeWholeFile(o.write, calibrationFileText(o.write, saved, source));
    if (o.format == Format::Table) {
        console.out << "\nwrote " << o.write << " (" << source << ")";
        if (saved.byLevel.empty()) console.out << ": ExtBatteryStats." << nativeSetParamCall(saved.arguments) << ";\n";
        else console.out << ", one calibration for each level, interpolated between them\n";
    }
    return 0;
}

int runFit(const CalibrateOptions& o, const Console& console) {
    if (!o.use.empty() && o.use != "direct" && o.use != "fit") throw UsageError("--use takes direct or fit, not '" + o.use + "'");
    if (o.fitPanel.empty() != o.fitScreens.empty()) throw UsageError("--panel and --screens go together");
    if (!o.fitPanel.empty()) {
        if (!o.use.empty()) throw UsageError("--use chooses among the readings' calibrations, not with --panel");
        if (!o.plot.empty()) throw UsageError("--plot draws the readings' calibrations, not with --panel");
        return runFitFromPanel(o, console);
    }
    std::optional<std::pair<uint32_t, uint32_t>> sizeFlag;
    if (!o.fitSize.empty()) sizeFlag = screenSize(o.fitSize, "--size");
    refuseOutputsOverInputs({{"--plot", o.plot}, {"--write", o.write}}, {o.measurements});
    const Measurements m = readMeasurements(o.measurements);
    std::vector<std::string> inputs = readingImages(m, o.measurements);
    inputs.insert(inputs.begin(), o.measurements);
    refuseOutputsOverInputs({{"--plot", o.plot}, {"--write", o.write}}, inputs);
    const std::optional<std::pair<uint32_t, uint32_t>> size = readingsSize(m, sizeFlag, o.measurements);

    CalibrationRequest request;
    request.samples = calibrationCount(o, size, console, &request.samplesWhy);
    request.self = o.self;
    request.level = o.level;
    const std::vector<CalibrationReading> readings = readingsOf(m, size, o.measurements, request.samples);
    request.byLevel = calibrateByLevel(o, readings);
    CalibrationResult result = calibrateReadings(o.measurements, readings, request);
    // Unasked, level by level only where more than one level has a calibration of its own:
    // else the one level's, which its file then says.
    if (request.byLevel && !o.byLevel) {
        const size_t calibrated = std::count_if(result.levels.begin(), result.levels.end(),
                                                [](const LevelCalibration& l) { return l.chosen() != nullptr; });
        if (calibrated < 2) {
            request.byLevel = false;
            result = calibrateReadings(o.measurements, readings, request);
        }
    }
    writeCalibrationReport(console.out, o.format, result);
    for (const std::string& warning : calibrationWarnings(result)) sayWarning(console, warning);

    int status = 0;
    if (!o.plot.empty()) {
        if (writeOrSay(console, [&] { writePlot(o.plot, calibrationPlot(result)); }) != 0) status = 1;
    }
    if (!o.write.empty()) saveCalibration(o, result, size, console);
    return status;
}

int runPanel(const CalibrateOptions& o, const Console& console) {
    std::optional<std::pair<uint32_t, uint32_t>> sizeFlag;
    if (!o.panelSize.empty()) sizeFlag = screenSize(o.panelSize, "--size");
    refuseOutputsOverInputs({{"--write", o.panelWrite}}, {o.panelReadings});
    const Measurements m = readMeasurements(o.panelReadings);
    std::vector<std::string> inputs = readingImages(m, o.panelReadings);
    inputs.insert(inputs.begin(), o.panelReadings);
    refuseOutputsOverInputs({{"--write", o.panelWrite}}, inputs);
    const std::optional<std::pair<uint32_t, uint32_t>> size = readingsSize(m, sizeFlag, o.panelReadings);
    const std::vector<PanelReading> readings = panelReadingsOf(m, size, o.panelReadings);
    PanelFit fit;
    try {
        fit = fitPanel(readings);
    } catch (const Failure& failure) {
        throw Failure(o.panelReadings, failure.reason());
    }
    writePanelReport(console.out, o.panelFormat, o.panelReadings, fit);
    for (const std::string& warning : fit.warnings) sayWarning(console, warning);
    if (!o.panelWrite.empty()) {
        std::optional<PanelHeldOut> heldOut;
        if (fit.contentHeldOut.count > 0) heldOut = PanelHeldOut{fit.contentHeldOut.count, fit.contentHeldOut.median, fit.contentHeldOut.p95};
        writeWholeFile(o.panelWrite, panelFileText(o.panelWrite, SavedPanel{fit.model, size, heldOut}));
        if (o.panelFormat == Format::Table) {
            console.out << "\nwrote " << o.panelWrite << ": the panel model at levels " << levelList(fit.model.measuredLevels())
                        << ", for --panel\n";
        }
    }
    return 0;
}

}  // namespace

CommandRunner addCalibrateCommand(CLI::App& app) {
    auto o = std::make_shared<CalibrateOptions>();
    o->screens = app.add_subcommand("screens", "write the screens to measure and a template for the readings");
    o->screens->add_option("--size", o->size, "the phone's screen, WIDTHxHEIGHT")->required();
    o->screens->add_option("OUTDIR", o->directory, "where the PNGs and measurements.csv go")->required();
    o->screens->add_flag("--force", o->force, "replace a measurements.csv that holds readings with a blank template");
    o->screens->add_flag("--panel", o->panelScreens,
                         "add the screens a model of the panel needs (calibrate panel), and a template for them all");
    o->fit = app.add_subcommand("fit", "the recommended calibration for a backlight level (or each), with its error on your own screens");
    o->fit->add_option("MEASUREMENTS", o->measurements, "the filled-in measurements.csv; a row may name a screenshot of your own")->required();
    addFiniteOption(*o->fit, "--self", o->self, "base power for the device's calibration (default: the black reading)");
    o->samplesOption = addCountOption(*o->fit, "--samples", o->samples,
                                      "the sample count the arguments carry (default: the count plan ranks first near " +
                                          std::to_string(kCalibrationNear) + " for the screen's size, else " +
                                          std::to_string(deviceDefaults().sampling) + ")");
    o->levelOption = o->fit->add_option("--level", o->level,
                                        "the one backlight level to calibrate for, from the readings at it (default: "
                                        "every measured level, else 255)")
        ->check(CLI::Range(1, 255));
    o->fit->add_flag("--by-level", o->byLevel,
                     "a calibration for each measured level, each serving the levels nearest it (the default where "
                     "the readings measure more than one level)")
        ->excludes(o->levelOption);
    o->fit->add_option("--size", o->fitSize, "the screen size, where the template's '# size:' line is gone");
    addFormatOption(*o->fit, o->format, {Format::Table, Format::Json});
    addPathOption(*o->fit, "--plot", o->plot, "draw predicted against measured power into this PNG");
    addPathOption(*o->fit, "--write", o->write, "save the recommended calibration (every level's with --by-level) for --calibration");
    o->fit->add_option("--use", o->use, "save instead the device's own (direct) or the least-squares fit (fit)")->type_name("direct|fit");
    addPathOption(*o->fit, "--panel", o->fitPanel,
                  "derive the device's calibration from this panel model (calibrate panel --write) over --screens");
    addPathOption(*o->fit, "--screens", o->fitScreens, "the folder of screenshots your users see (PNGs), for --panel");
    o->panel = app.add_subcommand("panel", "a model of the panel's own power from the readings, with its error on your own screens");
    o->panel->add_option("MEASUREMENTS", o->panelReadings,
                         "the filled-in measurements.csv of calibrate screens --panel; a row may name a screenshot of your own")
        ->required();
    o->panel->add_option("--size", o->panelSize, "the screen size, where the template's '# size:' line is gone");
    addFormatOption(*o->panel, o->panelFormat, {Format::Table, Format::Json});
    addPathOption(*o->panel, "--write", o->panelWrite, "save the panel model for --panel");
    app.require_subcommand(1, 1);
    return [o](const Console& console) {
        if (o->screens->parsed()) return runScreens(*o, console);
        return o->panel->parsed() ? runPanel(*o, console) : runFit(*o, console);
    };
}

}  // namespace pixpower
