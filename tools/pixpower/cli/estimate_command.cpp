// pixpower IMAGE...: each screenshot estimated as the device would, beside the full-image
// model, with where the samples fell.
#include <memory>

#include "tools/pixpower/cli/commands.h"
#include "tools/pixpower/cli/options.h"
#include "tools/pixpower/output/whole_file.h"
#include "tools/pixpower/estimate/frame_estimate.h"
#include "tools/pixpower/input/load_image.h"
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
    std::vector<std::string> images;
};

int runEstimate(const EstimateOptions& o, const Console& console) {
    const Calibration calibration = resolveCalibration(o.calibration);
    if (o.images.empty()) throw UsageError("no image given");
    if (!o.showSamples.empty() && o.images.size() != 1) {
        throw UsageError("--show-samples takes exactly one image");
    }
    refuseOutputsOverInputs({{"--show-samples", o.showSamples}}, withCalibrationFile(o.images, o.calibration));
    const zelolun::PixPowerParams params = paramsInForce(calibration, console);
    if (o.verbose) setThroughLibrary(calibration);  // the device's own log lines
    const uint8_t level = static_cast<uint8_t>(o.level);

    int status = 0;
    std::vector<ImageEstimate> estimates;
    for (const std::string& file : o.images) {
        RgbaImage image;
        try {
            image = loadImage(file);
        } catch (const Failure& failure) {
            sayFailure(console, failure);
            status = 1;
            continue;
        }
        const FrameEstimate frame = estimateFrame(image.view(), level, params);
        ImageEstimate e;
        e.file = file;
        e.width = image.width;
        e.height = image.height;
        e.sampled = frame.sampled;
        e.fullScan = frame.fullScan;
        e.differencePercent = errorPercent(frame.sampled, frame.fullScan);
        e.coverage = describePattern(e.width, e.height, params.sampling, false);
        estimates.push_back(e);

        if (!o.showSamples.empty()) {
            if (writeOrSay(console, [&] { writePng(o.showSamples, markSamples(image, params)); }) != 0) status = 1;
        }
    }
    writeReport(console.out, o.format, params, o.level, estimates);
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
    app.add_option("IMAGE", o->images, "PNG or screencap dump");
    return [o](const Console& console) { return runEstimate(*o, console); };
}

}  // namespace pixpower
