// pixpower calibrate screens | fit: the screens to measure with a power monitor, and what
// the readings make of the device's calibration and of the model.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>

#include "tools/pixpower/base/text_format.h"
#include "tools/pixpower/cli/commands.h"
#include "tools/pixpower/cli/options.h"
#include "tools/pixpower/estimate/full_scan.h"
#include "tools/pixpower/input/measurements.h"
#include "tools/pixpower/output/calibration_report.h"
#include "tools/pixpower/output/calibration_screens.h"
#include "tools/pixpower/output/png_writer.h"
#include "tools/pixpower/output/whole_file.h"

namespace pixpower {
namespace {

struct CalibrateOptions {
    CLI::App* screens = nullptr;
    CLI::App* fit = nullptr;
    // screens
    std::string size;
    std::string directory;
    // fit
    std::string measurements;
    std::optional<double> self;
    int samples = deviceDefaults().sampling;
    std::string fitSize;
    Format format = Format::Table;
    std::string plot;
    std::string write;
    std::string use;
};

std::pair<uint32_t, uint32_t> screenSize(const std::string& text, const char* flag) {
    if (const auto size = parseScreenSize(text, kMaxPixels)) return *size;
    throw UsageError(std::string(flag) + " takes WIDTHxHEIGHT of at most " + std::to_string(kMaxPixels) +
                     " pixels, such as 1080x2400, not '" + text + "'");
}

int runScreens(const CalibrateOptions& o, const Console& console) {
    const std::pair<uint32_t, uint32_t> size = screenSize(o.size, "--size");
    const uint32_t width = size.first, height = size.second;
    // A link to a folder, made or not yet, is followed: the screens go where it leads.
    std::error_code error;
    std::filesystem::path folder = o.directory;
    for (int hops = 0; hops < 40 && std::filesystem::is_symlink(std::filesystem::symlink_status(folder, error));
         ++hops) {
        const std::filesystem::path target = std::filesystem::read_symlink(folder, error);
        if (error) break;
        folder = target.is_absolute() ? target : folder.parent_path() / target;
    }
    error.clear();
    std::filesystem::create_directories(folder, error);
    if (error) throw Failure(o.directory, error.message());
    int status = 0;
    size_t written = 0;
    for (const CalibrationScreen& screen : calibrationScreens()) {
        const std::string file = (std::filesystem::path(o.directory) / (screen.name + ".png")).string();
        if (writeOrSay(console, [&] { writePng(file, drawCalibrationScreen(screen, width, height)); }) != 0) status = 1;
        else ++written;
    }
    const std::string csv = (std::filesystem::path(o.directory) / "measurements.csv").string();
    const bool templateWritten = writeOrSay(console, [&] { writeWholeText(csv, measurementsTemplate(width, height)); }) == 0;
    if (!templateWritten) status = 1;
    const size_t all = calibrationScreens().size();
    console.out << written << (written == all ? "" : " of " + std::to_string(all)) << " screens of " << width
                << "x" << height << " written";
    if (templateWritten) console.out << ", and " << csv << " to fill in";
    console.out << (status == 0 ? "\n" : "; the others could not be written (see above)\n");
    return status;
}

// Each reading with what its screen shows: a uniform screen's colour, or the averages of
// a screen that depends on the size, drawn once however many rows name it.
std::vector<CalibrationReading> readingsOf(const Measurements& m, const std::optional<std::pair<uint32_t, uint32_t>>& size,
                                           const std::string& file) {
    std::vector<CalibrationReading> readings;
    std::map<std::string, zelolun::ChannelAverages> drawn;
    for (const Measurement& reading : m.readings) {
        const CalibrationScreen* screen = calibrationScreen(reading.screen);
        const std::string where = "line " + std::to_string(reading.line) + ": ";
        if (screen == nullptr) {
            throw Failure(file, where + "unknown screen '" + excerpt(reading.screen) + "' (the screens are " +
                                    calibrationScreenNames() + ")");
        }
        zelolun::ChannelAverages averages{screen->colour.r, screen->colour.g, screen->colour.b};
        if (!screen->uniform) {
            if (!size) {
                throw Failure(file, where + excerpt(reading.screen) + " depends on the screen size: keep the "
                                        "'# size:' line of the template or give --size");
            }
            auto known = drawn.find(reading.screen);
            if (known == drawn.end()) {
                const RgbaImage image = drawCalibrationScreen(*screen, size->first, size->second);
                known = drawn.emplace(reading.screen, averageEveryPixel(image.view())).first;
            }
            averages = known->second;
        }
        readings.push_back(CalibrationReading{reading.screen, reading.level, reading.power, averages});
    }
    return readings;
}

// --write: the fit where the device keeps it and other readings went into it, unless --use
// says otherwise (from the five alone the fit is the device's calibration, rounded), and
// the Java call that sets it.
void saveCalibration(const CalibrateOptions& o, const CalibrationReport& report, const Console& console) {
    const bool others = std::count(report.usedByDevice.begin(), report.usedByDevice.end(), false) > 0;
    const bool fitUsable = report.fit.available && report.fitVerdict->kept && (others || o.use == "fit");
    if (o.use == "fit" && !fitUsable) {
        throw Failure(o.write, "no fit the device keeps to write (" +
                                   (report.fit.available ? report.fitVerdict->reason : report.fit.why) + ")");
    }
    const bool useFit = o.use == "fit" || (o.use.empty() && fitUsable);
    writeCalibrationFile(o.write, useFit ? report.fit.arguments : report.direct, useFit ? "fit" : "direct");
    if (o.format == Format::Table) {
        console.out << "\nwrote " << o.write << " (" << (useFit ? "the fit" : "the device calibration")
                    << "): ExtBatteryStats." << nativeSetParamCall(useFit ? report.fit.arguments : report.direct)
                    << ";\n";
    }
}

int runFit(const CalibrateOptions& o, const Console& console) {
    // The count follows the device's rule, as in every command that estimates: one that is
    // not positive is warned about and the default carried instead.
    Calibration count;
    count.samples = o.samples;
    const int32_t samples = paramsInForce(count, console).sampling;
    if (!o.use.empty() && o.use != "direct" && o.use != "fit") throw UsageError("--use takes direct or fit, not '" + o.use + "'");
    const Measurements m = readMeasurements(o.measurements);
    std::optional<std::pair<uint32_t, uint32_t>> size = m.size;
    if (!o.fitSize.empty()) size = screenSize(o.fitSize, "--size");
    refuseOutputsOverInputs({{"--plot", o.plot}, {"--write", o.write}}, {o.measurements});

    CalibrationReport report;
    report.source = o.measurements;
    report.readings = readingsOf(m, size, o.measurements);
    for (const CalibrationReading& reading : report.readings) report.usedByDevice.push_back(usedByDevice(reading));
    try {
        report.direct = directArguments(report.readings, o.self, samples);
    } catch (const Failure& failure) {
        throw failure.about(o.measurements);
    }
    report.directVerdict = askDevice(report.direct);
    report.fit = fitCalibration(report.readings, samples);
    if (report.fit.available) report.fitVerdict = askDevice(report.fit.arguments);
    writeCalibrationReport(console.out, o.format, report);

    int status = 0;
    if (!o.plot.empty()) {
        if (writeOrSay(console, [&] { writePlot(o.plot, calibrationPlot(report)); }) != 0) status = 1;
    }
    if (!o.write.empty()) saveCalibration(o, report, console);
    return status;
}

}  // namespace

CommandRunner addCalibrateCommand(CLI::App& app) {
    auto o = std::make_shared<CalibrateOptions>();
    o->screens = app.add_subcommand("screens", "write the screens to measure and a template for the readings");
    o->screens->add_option("--size", o->size, "the phone's screen, WIDTHxHEIGHT")->required();
    o->screens->add_option("OUTDIR", o->directory, "where the PNGs and measurements.csv go")->required();
    o->fit = app.add_subcommand("fit", "the device's calibration and a fit of the model from the readings");
    o->fit->add_option("MEASUREMENTS", o->measurements, "the filled-in measurements.csv")->required();
    addFiniteOption(*o->fit, "--self", o->self, "base power for the device's calibration (default: the black reading)");
    addCountOption(*o->fit, "--samples", o->samples, "the sample count the arguments carry (default " + std::to_string(deviceDefaults().sampling) + "; see plan)");
    o->fit->add_option("--size", o->fitSize, "the screen size, where the template's '# size:' line is gone");
    addFormatOption(*o->fit, o->format, {Format::Table, Format::Json});
    addPathOption(*o->fit, "--plot", o->plot, "draw predicted against measured power into this PNG");
    addPathOption(*o->fit, "--write", o->write, "save the calibration for --calibration (the fit, where the device keeps it and it used more than the five)");
    o->fit->add_option("--use", o->use, "which calibration --write saves: direct or fit");
    app.require_subcommand(1, 1);
    return [o](const Console& console) {
        return o->screens->parsed() ? runScreens(*o, console) : runFit(*o, console);
    };
}

}  // namespace pixpower
