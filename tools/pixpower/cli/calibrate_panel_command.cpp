// pixpower calibrate panel: a model of the panel's own power from the readings, with its
// held-out error; --write saves it for --panel.
#include <memory>

#include "tools/pixpower/base/text_format.h"
#include "tools/pixpower/calibration/measurements.h"
#include "tools/pixpower/panel/panel_file.h"
#include "tools/pixpower/panel/panel_fit.h"
#include "tools/pixpower/cli/calibrate_commands.h"
#include "tools/pixpower/cli/options.h"
#include "tools/pixpower/output/panel_report.h"
#include "tools/pixpower/records/whole_file.h"

namespace pixpower {
namespace {

// Filled by CLI11 during parsing and only read by runPanel. An empty size or write means that the
// flag was not given.
struct PanelOptions {
    std::string measurements;
    std::string size;
    Format format = Format::Table;
    std::string write;
};

// Reads the measurements, fits the panel model to them, prints the report and its warnings, and
// saves the model last if --write asks for it. Errors leave as exceptions, so a normal return is
// always 0.
int runPanel(const PanelOptions& o, const Console& console) {
    std::optional<std::pair<uint32_t, uint32_t>> sizeFlag;
    if (!o.size.empty()) sizeFlag = screenSize(o.size, "--size");
    refuseOutputsOverInputs({{"--write", o.write}}, {o.measurements});
    const Measurements m = readMeasurements(o.measurements);
    std::vector<std::string> inputs = readingImages(m, o.measurements);
    // The measurements file joins the images its rows name, so the second check covers every
    // input; the first could only compare against the file named on the command line.
    inputs.insert(inputs.begin(), o.measurements);
    refuseOutputsOverInputs({{"--write", o.write}}, inputs);
    const std::optional<std::pair<uint32_t, uint32_t>> size = readingsSize(m, sizeFlag, o.measurements);
    const std::vector<PanelReading> readings = panelReadingsOf(m, size, o.measurements);
    PanelFit fit;
    // fitPanel sees only the readings and can't name the file they came from, so its Failure is
    // thrown again with the measurements file as the subject and the reason unchanged.
    try {
        fit = fitPanel(readings);
    } catch (const Failure& failure) {
        throw Failure(o.measurements, failure.reason());
    }
    writePanelReport(console.out, o.format, o.measurements, fit);
    for (const std::string& warning : fit.warnings) sayWarning(console, warning);
    if (!o.write.empty()) {
        // With no content reading held out there is no error to state, so heldOut stays empty
        // instead of passing on statistics over zero readings.
        std::optional<PanelHeldOut> heldOut;
        if (fit.contentHeldOut.count > 0) heldOut = PanelHeldOut{fit.contentHeldOut.count, fit.contentHeldOut.median, fit.contentHeldOut.p95};
        writeWholeFile(o.write, panelFileText(o.write, SavedPanel{fit.model, size, heldOut}));
        if (o.format == Format::Table) {
            console.out << "\nwrote " << o.write << ": the panel model at levels " << levelList(fit.model.measuredLevels())
                        << ", for --panel\n";
        }
    }
    return 0;
}

}  // namespace

CommandRunner addCalibratePanel(CLI::App& panel) {
    // The runner returned below shares these options: CLI11 writes into them at parsing, after
    // this function has ended, and runPanel reads them later still.
    auto o = std::make_shared<PanelOptions>();
    panel.add_option("MEASUREMENTS", o->measurements,
                     "the filled-in measurements.csv of calibrate screens --panel; a row may name a screenshot of your own")
        ->required();
    panel.add_option("--size", o->size, "the screen size, where the template's '# size:' line is gone");
    addFormatOption(panel, o->format, {Format::Table, Format::Json});
    addPathOption(panel, "--write", o->write, "save the panel model for --panel");
    return [o](const Console& console) { return runPanel(*o, console); };
}

}  // namespace pixpower
