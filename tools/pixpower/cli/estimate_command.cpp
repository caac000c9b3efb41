// pixpower IMAGE...: each screenshot estimated as the device would, beside the full-image
// model, with where the samples fell.
#include <memory>

#include "tools/pixpower/base/text_format.h"
#include "tools/pixpower/cli/commands.h"
#include "tools/pixpower/cli/options.h"
#include "tools/pixpower/output/whole_file.h"
#include "tools/pixpower/estimate/frame_estimate.h"
#include "tools/pixpower/input/frame_source.h"
#include "tools/pixpower/output/png_writer.h"
#include "tools/pixpower/output/report.h"
#include "tools/pixpower/output/sample_marks.h"

namespace pixpower {
namespace {

struct EstimateOptions {
    Calibration calibration;
    int level = 255;
    Format format = Format::Table;
    std::string showSamples;
    bool verbose = false;
    std::optional<double> at;
    std::vector<std::string> images;
};

// The frame an input shows: a still's one frame, or with --at the frame a recording or a
// screenshot series shows at that time. Throws Failure naming the file.
SourceFrame frameToEstimate(const std::string& file, const std::optional<double>& at) {
    try {
        if (!at) {
            SourceFrame frame;
            std::string why;
            openStill(file)->next(&frame, &why);
            return frame;
        }
        const std::unique_ptr<FrameSource> source = openMoving(file);
        return frameAt(*source, *at);
    } catch (const Failure& failure) {
        throw failure.about(file);
    }
}

int runEstimate(const EstimateOptions& o, const Console& console) {
    // Usage errors first, before anything is read or said.
    if (o.images.empty()) throw UsageError("no image given");
    if (o.at && *o.at < 0) throw UsageError("--at takes seconds from the start, not " + exactDouble(*o.at));
    if (!o.showSamples.empty() && o.images.size() != 1) {
        throw UsageError("--show-samples takes exactly one image");
    }
    const Calibration calibration = calibrationAtLevel(resolveCalibration(o.calibration), o.level);
    refuseOutputsOverInputs({{"--show-samples", o.showSamples}},
                            withCalibrationFile(o.at ? withSeriesImages(o.images) : o.images, o.calibration));
    const zelolun::PixPowerParams params = paramsInForce(calibration, console);
    if (o.verbose) setThroughLibrary(calibration);  // the device's own log lines
    const int level = o.level;

    int status = 0;
    std::vector<ImageEstimate> estimates;
    for (const std::string& file : o.images) {
        SourceFrame frame;
        FrameFigures figures;
        try {
            frame = frameToEstimate(file, o.at);
            figures = estimateAtLevels(*frame.frame, {level}, params);
        } catch (const Failure& failure) {
            sayFailure(console, failure.about(file));
            status = 1;
            continue;
        }
        ImageEstimate e;
        e.file = file;
        e.width = static_cast<uint32_t>(frame.frame->width);
        e.height = static_cast<uint32_t>(frame.frame->height);
        e.sampled = figures.sampled[0];
        e.fullScan = figures.fullScan[0];
        e.differencePercent = errorPercent(e.sampled, e.fullScan);
        e.coverage = describePattern(e.width, e.height, params.sampling, false);
        estimates.push_back(e);

        if (!o.showSamples.empty()) {
            if (writeOrSay(console, [&] { writePng(o.showSamples, markSamples(rgbaOf(*frame.frame), params)); }) != 0) {
                status = 1;
            }
        }
    }
    writeReport(console.out, o.format, params, o.level, estimates, calibrationSource(calibration));
    return status;
}

}  // namespace

CommandRunner addEstimateCommand(CLI::App& app) {
    auto o = std::make_shared<EstimateOptions>();
    addCalibrationOptions(app, o->calibration);
    addLevelOption(app, o->level);
    addFormatOption(app, o->format, {Format::Table, Format::Csv, Format::Json});
    addPathOption(app, "--show-samples", o->showSamples,
                  "write the one IMAGE with every sampled pixel marked to this PNG");
    app.add_flag("--verbose", o->verbose, "also write the library's own log lines");
    addFiniteOption(app, "--at", o->at,
                    "estimate the frame shown at this time (seconds) of a recording or a screenshot series, "
                    "like a screenshot");
    app.add_option("IMAGE", o->images, "PNG or screencap dump (with --at: a recording or a seconds,image csv)");
    return [o](const Console& console) { return runEstimate(*o, console); };
}

}  // namespace pixpower
