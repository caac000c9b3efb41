// pixpower IMAGE...: each screenshot estimated as the device would, beside the full-image
// model, with where the samples fell.
#include <memory>

#include "tools/pixpower/calibration.h"
#include "tools/pixpower/commands.h"
#include "tools/pixpower/frame_estimate.h"
#include "tools/pixpower/load_image.h"
#include "tools/pixpower/png_codec.h"
#include "tools/pixpower/report.h"
#include "tools/pixpower/sample_marks.h"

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

// Wrong usage returns status 2 before any image is loaded. After that, a failure concerns one
// image: it is reported, the status becomes 1 and the loop goes on to the next.
CommandResult runEstimate(const EstimateOptions& o, const Console& console) {
    if (const auto error = calibrationUsageError(o.calibration)) return {error, 2};
    if (o.images.empty()) return {"no image given", 2};
    // There is one output path, so with several images each marked picture would overwrite the one
    // before.
    if (!o.showSamples.empty() && o.images.size() != 1) {
        return {"--show-samples takes exactly one image", 2};
    }
    const zelolun::PixPowerParams params = paramsInForce(o.calibration, console.err);
    if (o.verbose) setThroughLibrary(o.calibration);  // the device's own log lines
    // The cast keeps the low 8 bits, so the level must lie in 0 to 255 for the estimates to match
    // the o.level that the report is given.
    const uint8_t level = static_cast<uint8_t>(o.level);

    CommandResult result;
    std::vector<ImageEstimate> estimates;
    for (const std::string& file : o.images) {
        const DecodeResult decoded = loadImage(file);
        if (!decoded.ok) {
            sayFailure(console, file, decoded.error);
            result.status = 1;
            continue;
        }
        const FrameEstimate frame = estimateFrame(decoded.image.view(), level, params);
        ImageEstimate e;
        e.file = file;
        e.width = decoded.image.width;
        e.height = decoded.image.height;
        e.sampled = frame.sampled;
        e.fullScan = frame.fullScan;
        e.differencePercent = errorPercent(frame.sampled, frame.fullScan);
        e.coverage = describePattern(e.width, e.height, params.sampling, false);
        estimates.push_back(e);

        // The estimate is already in the list, so a PNG that cannot be written changes the status
        // but leaves the image's figures in the report.
        if (!o.showSamples.empty()) {
            std::string error;
            if (!writePng(o.showSamples, markSamples(decoded.image, params), &error)) {
                sayFailure(console, o.showSamples, error);
                result.status = 1;
            }
        }
    }
    // Written once for all images that loaded, even when some failed; if none did, the list is
    // empty.
    writeReport(console.out, o.format, params, o.level, estimates);
    return result;
}

}  // namespace

CommandRunner addEstimateCommand(CLI::App& app) {
    // Shared because the options are bound by reference to these fields and parsing fills them
    // after this function has returned. The lambda's copy of the pointer is then the one that
    // keeps them alive, so the caller must hold the returned runner until parsing is over.
    auto o = std::make_shared<EstimateOptions>();
    addCalibrationOptions(app, o->calibration);
    addLevelOption(app, o->level);
    addFormatOption(app, o->format);
    app.add_option("--show-samples", o->showSamples,
                   "write the one IMAGE with every sampled pixel marked to this PNG");
    app.add_flag("--verbose", o->verbose, "also write the library's own log lines");
    app.add_option("IMAGE", o->images, "PNG or screencap dump");
    return [o](const Console& console) { return runEstimate(*o, console); };
}

}  // namespace pixpower
