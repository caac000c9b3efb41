// pixpower calibrate fit: the device's calibration from power-monitor readings, level by
// level, with its error on the integrator's own screens; --write saves it.
#include <algorithm>
#include <memory>
#include <set>

#include "tools/pixpower/base/text_format.h"
#include "tools/pixpower/calibration/calibration_file.h"
#include "tools/pixpower/calibration/calibration_result.h"
#include "tools/pixpower/calibration/calibration_warnings.h"
#include "tools/pixpower/calibration/measurements.h"
#include "tools/pixpower/cli/calibrate_commands.h"
#include "tools/pixpower/cli/options.h"
#include "tools/pixpower/output/calibration_report.h"
#include "tools/pixpower/records/report_fields.h"
#include "tools/pixpower/records/whole_file.h"
#include "tools/pixpower/sampling/count_ranking.h"
#include "tools/pixpower/sampling/pattern_coverage.h"

namespace pixpower {
namespace {

// The count calibrate fit carries by default, near which plan's best spread is taken: a
// count of this size keeps the sampled estimate within about 2 % on real screens.
constexpr int32_t kCalibrationNear = 1500;

// --write: the recommended calibration (every level's with --by-level), unless --use says
// the device's own or the least-squares fit; and the Java call that sets it.
void saveCalibration(const FitOptions& o, const CalibrationResult& report,
                     const std::optional<std::pair<uint32_t, uint32_t>>& size, const Console& console) {
    // One branch below fills saved, verdict and source together. byLevel stays empty unless the
    // recommended calibration of a by-level report is taken, and that emptiness later decides
    // between a file for one level and a file for several.
    CalibrationArguments saved;
    DeviceVerdict verdict;
    std::string source;
    std::vector<std::pair<int, CalibrationArguments>> byLevel;
    if (o.use == "fit") {
        // fitVerdict is dereferenced only behind fit.available, here and in the message, so keep
        // that test first. A fit the device refuses stops here with nothing written, while the
        // other two branches let a refused calibration through to the warning after the write.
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
        // Only this branch fills byLevel: --use direct or --use fit saves a single set of
        // arguments even when the report went level by level.
        if (report.byLevel) byLevel = recommendedByLevel(report);
    }
    SavedCalibration file{saved, byLevel, size, std::nullopt, {}};
    // A file for one level names that level and carries its errors at the other measured levels,
    // computed from verdict.inForce, the parameters in force, not from the arguments as saved. A
    // by-level file leaves both fields unset.
    if (byLevel.empty()) {
        file.level = report.level;
        file.elsewhere = errorsElsewhere(verdict.inForce, report.readings, report.level);
    }
    writeWholeFile(o.write, calibrationFileText(o.write, file, source));
    // This comes after the write, so a refused calibration is still on disk when the warning
    // appears.
    if (!verdict.kept) sayWarning(console, o.write + ": the device refuses this calibration (" + verdict.reason + ")");
    // The note goes to the same stream as the report, so it is printed only for the table; after a
    // JSON report it would be stray text.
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

int runFit(const FitOptions& o, const Console& console) {
    if (!o.use.empty() && o.use != "direct" && o.use != "fit") throw UsageError("--use takes direct or fit, not '" + o.use + "'");
    // The two emptiness tests differ exactly when one of the flags is given without the other.
    if (o.panel.empty() != o.screens.empty()) throw UsageError("--panel and --screens go together");
    if (!o.panel.empty()) {
        if (!o.use.empty()) throw UsageError("--use chooses among the readings' calibrations, not with --panel");
        if (!o.plot.empty()) throw UsageError("--plot draws the readings' calibrations, not with --panel");
        return runFitFromPanel(o, console);
    }
    std::optional<std::pair<uint32_t, uint32_t>> sizeFlag;
    if (!o.size.empty()) sizeFlag = screenSize(o.size, "--size");
    // The outputs are checked twice. This call knows only the measurements file and stops a clash
    // before anything is read; the second adds the images the rows name, which are known only once
    // the file has been parsed.
    refuseOutputsOverInputs({{"--plot", o.plot}, {"--write", o.write}}, {o.measurements});
    const Measurements m = readMeasurements(o.measurements);
    std::vector<std::string> inputs = readingImages(m, o.measurements);
    inputs.insert(inputs.begin(), o.measurements);
    refuseOutputsOverInputs({{"--plot", o.plot}, {"--write", o.write}}, inputs);
    const std::optional<std::pair<uint32_t, uint32_t>> size = readingsSize(m, sizeFlag, o.measurements);

    CalibrationRequest request;
    // The count has to be settled before readingsOf, which takes it, and calibrateByLevel in turn
    // needs those readings; the order of these steps is fixed by that.
    request.samples = calibrationCount(o, size, console, &request.samplesWhy);
    request.self = o.self;
    request.level = o.level;
    const std::vector<CalibrationReading> readings = readingsOf(m, size, o.measurements, request.samples);
    request.byLevel = calibrateByLevel(o, readings);
    CalibrationResult result = calibrateReadings(o.measurements, readings, request);
    // Unasked, level by level only where more than one level has a calibration of its own:
    // else the one level's, which its file then says.
    if (request.byLevel && !o.byLevel) {
        // Counts the levels with a chosen calibration. With levels 100 and 255 measured and a
        // choice at 255 alone, calibrated is 1, and the readings are calibrated again for the
        // single request.level. An explicit --by-level skips this and keeps the by-level result.
        const size_t calibrated = std::count_if(result.levels.begin(), result.levels.end(),
                                                [](const LevelCalibration& l) { return l.chosen() != nullptr; });
        if (calibrated < 2) {
            request.byLevel = false;
            result = calibrateReadings(o.measurements, readings, request);
        }
    }
    // The report and its warnings go out before any file is written, so a plot or a save that
    // fails does not cost the user the figures.
    writeCalibrationReport(console.out, o.format, result);
    for (const std::string& warning : calibrationWarnings(result)) sayWarning(console, warning);

    int status = 0;
    if (!o.plot.empty()) {
        // A failed plot only sets the status to 1 and the calibration is still saved after it. A
        // Failure from saveCalibration is not caught here and ends the run in runPixpower, also
        // with status 1.
        if (writeOrSay(console, [&] { writePlot(o.plot, calibrationPlot(result)); }) != 0) status = 1;
    }
    if (!o.write.empty()) saveCalibration(o, result, size, console);
    return status;
}

}  // namespace

bool calibrateByLevel(const FitOptions& o, const std::vector<CalibrationReading>& readings) {
    if (o.byLevel) return true;
    // The option's count is asked, not o.level, because the level is 255 by default and the value
    // can't tell a given --level 255 from none. levelOption must therefore be set, as
    // addCalibrateFit does.
    if (o.levelOption->count() > 0) return false;
    // The set drops repeats: readings at 255, 255 and 100 make two levels and give true, three
    // readings at 255 make one and give false, as does an empty list.
    std::set<int> levels;
    for (const CalibrationReading& r : readings) levels.insert(r.level);
    return levels.size() > 1;
}

std::vector<OtherLevelError> errorsElsewhere(const zelolun::PixPowerParams& inForce,
                                             const std::vector<CalibrationReading>& readings, int own) {
    // The set yields each level once and in ascending order, so the result is sorted by level. It
    // is empty when own is the only level measured.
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

int32_t calibrationCount(const FitOptions& o, const std::optional<std::pair<uint32_t, uint32_t>>& size,
                         const Console& console, std::string* why) {
    int32_t samples = deviceDefaults().sampling;
    if (o.samplesOption->count() > 0) {
        // The given count goes through paramsInForce, and the sampling it reports is what is
        // returned, so the readings and the saved arguments carry the count in force rather than
        // the raw flag.
        Calibration count;
        count.given.samples = o.samples;
        samples = paramsInForce(count, console).sampling;
        *why = "as --samples gives it";
    } else if (size) {
        // For a 1080x2400 screen the reason reads "the count plan ranks first near 1500 for
        // 1080x2400 (plan --size 1080x2400 --near 1500)", which gives the user the command that
        // shows the ranking.
        samples = bestSpreadCount(size->first, size->second, kCalibrationNear);
        const std::string wh = std::to_string(size->first) + "x" + std::to_string(size->second);
        *why = "the count plan ranks first near " + std::to_string(kCalibrationNear) + " for " + wh +
               " (plan --size " + wh + " --near " + std::to_string(kCalibrationNear) + ")";
    } else {
        *why = "the device's default; with --size the count suits the screen";
    }
    // The coverage is looked at whichever way the count was chosen, --samples included, but it
    // needs the screen's dimensions; without a size there is no warning.
    if (size) {
        const PatternCoverage coverage = describePattern(size->first, size->second, samples, false);
        const std::string few = fewColumnsText(coverage, size->first, size->second);
        if (!few.empty()) sayWarning(console, few);
    }
    return samples;
}

CommandRunner addCalibrateFit(CLI::App& fit) {
    // CLI11 keeps references to these fields and fills them while parsing, after this function has
    // returned. The returned runner shares ownership and keeps them alive, so the caller must hold
    // on to it until parsing is done, as dispatch does.
    auto o = std::make_shared<FitOptions>();
    o->samples = deviceDefaults().sampling;
    fit.add_option("MEASUREMENTS", o->measurements, "the filled-in measurements.csv; a row may name a screenshot of your own")->required();
    addFiniteOption(fit, "--self", o->self, "base power for the device's calibration (default: the black reading)");
    // The option itself is kept because calibrationCount asks whether it was given; the value
    // preset in o->samples is not what is used when the flag is absent.
    o->samplesOption = addCountOption(fit, "--samples", o->samples,
                                      "the sample count the arguments carry (default: the count plan ranks first near " +
                                          std::to_string(kCalibrationNear) + " for the screen's size, else " +
                                          std::to_string(deviceDefaults().sampling) + ")");
    o->levelOption = fit.add_option("--level", o->level,
                                    "the one backlight level to calibrate for, from the readings at it (default: "
                                    "every measured level, else 255)")
        ->check(CLI::Range(1, 255));
    // excludes makes the parser reject --by-level beside --level, so the two early returns in
    // calibrateByLevel can't both apply.
    fit.add_flag("--by-level", o->byLevel,
                 "a calibration for each measured level, each serving the levels nearest it (the default where "
                 "the readings measure more than one level)")
        ->excludes(o->levelOption);
    fit.add_option("--size", o->size, "the screen size, where the template's '# size:' line is gone");
    addFormatOption(fit, o->format, {Format::Table, Format::Json});
    addPathOption(fit, "--plot", o->plot, "draw predicted against measured power into this PNG");
    addPathOption(fit, "--write", o->write, "save the recommended calibration (every level's with --by-level) for --calibration");
    // Any word is accepted at parsing; type_name only shapes the help, and runFit rejects values
    // other than direct and fit.
    fit.add_option("--use", o->use, "save instead the device's own (direct) or the least-squares fit (fit)")->type_name("direct|fit");
    addPathOption(fit, "--panel", o->panel,
                  "derive the device's calibration from this panel model (calibrate panel --write) over --screens");
    addPathOption(fit, "--screens", o->screens, "the folder of screenshots your users see (PNGs), for --panel");
    return [o](const Console& console) { return runFit(*o, console); };
}

}  // namespace pixpower
