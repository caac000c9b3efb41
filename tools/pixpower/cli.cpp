#include "tools/pixpower/cli.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>

#include "model/pix_power_params.h"
#include "model/power_estimator.h"
#include "tools/pixpower/full_scan.h"
#include "tools/pixpower/load_image.h"
#include "tools/pixpower/png_codec.h"
#include "tools/pixpower/report.h"
#include "tools/pixpower/sample_marks.h"

namespace pixpower {
namespace {

const char kUsage[] =
    "usage: pixpower [--samples N] [--self P] [--white P --black P --red P --green P --blue P]\n"
    "                [--level L] [--format table|csv|json] [--show-samples OUT.png] [--verbose]\n"
    "                IMAGE...\n"
    "Estimates the display power for each PNG or screencap dump, as the device would, and\n"
    "compares it with the same model over every pixel. Without calibration flags the\n"
    "built-in defaults apply; the backlight level defaults to 255.\n";

const char* const kMeasurements[] = {"--white", "--black", "--red", "--green", "--blue"};

struct Options {
    std::optional<int32_t> samples;
    std::optional<double> self;
    std::map<std::string, double> measurements;
    int level = 255;
    Format format = Format::Table;
    std::optional<std::string> showSamples;
    bool verbose = false;
    std::vector<std::string> images;
};

std::optional<long long> parseInteger(const std::string& text) {
    if (text.empty()) return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const long long value = strtoll(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0') return std::nullopt;
    return value;
}

std::optional<double> parsePower(const std::string& text) {
    if (text.empty()) return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const double value = strtod(text.c_str(), &end);
    if (errno != 0 || *end != '\0' || !std::isfinite(value)) return std::nullopt;
    return value;
}

// Fills `options`; on a usage error returns its one-line message.
std::optional<std::string> parseArguments(const std::vector<std::string>& args, Options& options) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg.size() < 2 || arg[0] != '-' || arg == "--") {
            if (arg == "--") {
                options.images.insert(options.images.end(), args.begin() + i + 1, args.end());
                break;
            }
            options.images.push_back(arg);
            continue;
        }
        if (arg == "--verbose") {
            options.verbose = true;
            continue;
        }
        const bool takesValue = arg == "--samples" || arg == "--self" || arg == "--level" ||
                                arg == "--format" || arg == "--show-samples" ||
                                std::find(std::begin(kMeasurements), std::end(kMeasurements), arg) !=
                                    std::end(kMeasurements);
        if (!takesValue) return "unknown flag '" + arg + "'";
        if (i + 1 >= args.size()) return "flag '" + arg + "' needs a value";
        const std::string& value = args[++i];
        if (arg == "--samples") {
            const auto n = parseInteger(value);
            if (!n || *n < INT32_MIN || *n > INT32_MAX) {
                return "--samples takes a whole number that fits 32 bits, not '" + value + "'";
            }
            options.samples = static_cast<int32_t>(*n);
        } else if (arg == "--level") {
            const auto n = parseInteger(value);
            if (!n || *n < 0 || *n > 255) return "--level takes 0 to 255, not '" + value + "'";
            options.level = static_cast<int>(*n);
        } else if (arg == "--format") {
            if (value == "table") options.format = Format::Table;
            else if (value == "csv") options.format = Format::Csv;
            else if (value == "json") options.format = Format::Json;
            else return "--format takes table, csv or json, not '" + value + "'";
        } else if (arg == "--show-samples") {
            options.showSamples = value;
        } else {
            const auto power = parsePower(value);
            if (!power) return arg + " takes a finite number, not '" + value + "'";
            if (arg == "--self") options.self = *power;
            else options.measurements[arg] = *power;
        }
    }
    if (!options.measurements.empty() && options.measurements.size() != 5) {
        for (const char* flag : kMeasurements) {
            if (options.measurements.count(flag) == 0) {
                return std::string("calibration needs all five of --white --black --red --green --blue; ") +
                       flag + " is missing";
            }
        }
    }
    if (options.images.empty()) return "no image given";
    if (options.showSamples && options.images.size() != 1) {
        return "--show-samples takes exactly one image";
    }
    return std::nullopt;
}

}  // namespace

int runPixpower(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    for (const std::string& arg : args) {
        if (arg == "--help" || arg == "-h") {
            out << kUsage;
            return 0;
        }
    }
    Options options;
    if (const auto usage = parseArguments(args, options)) {
        err << "pixpower: " << *usage << " (see --help)\n";
        return 2;
    }

    // Zero measurements do not qualify, so without calibration flags the defaults apply,
    // through the same rules as on the device. The parameters are derived from nothing
    // in force, as in a freshly loaded library, whatever ran before in this process.
    auto measured = [&](const char* flag) {
        const auto it = options.measurements.find(flag);
        return it == options.measurements.end() ? 0.0 : it->second;
    };
    const int32_t samples = options.samples.value_or(0);
    const double self = options.self.value_or(0.0);
    const zelolun::PixPowerParams params = zelolun::derivePixPowerParams(
        zelolun::PixPowerParams(), samples, self, measured("--white"), measured("--black"),
        measured("--red"), measured("--green"), measured("--blue"));
    if (options.verbose) {
        // The library's own log lines, as the device would write them.
        zelolun::setPixPowerParams(samples, self, measured("--white"), measured("--black"),
                                   measured("--red"), measured("--green"), measured("--blue"));
    }
    const uint8_t level = static_cast<uint8_t>(options.level);

    int status = 0;
    std::vector<ImageEstimate> estimates;
    for (const std::string& file : options.images) {
        const DecodeResult decoded = loadImage(file);
        if (!decoded.ok) {
            err << "pixpower: " << file << ": " << decoded.error << "\n";
            status = 1;
            continue;
        }
        const zelolun::PixelImage view = decoded.image.view();
        ImageEstimate e;
        e.file = file;
        e.width = decoded.image.width;
        e.height = decoded.image.height;
        e.sampled = zelolun::estimatePixPower(view, level, params);
        e.fullScan = zelolun::evaluatePixPowerModel(averageEveryPixel(view), level, params);
        e.differencePercent = e.fullScan != 0 ? (e.sampled - e.fullScan) / e.fullScan * 100 : 0;
        estimates.push_back(e);

        if (options.showSamples) {
            std::string error;
            if (!writePng(*options.showSamples, markSamples(decoded.image, params), &error)) {
                err << "pixpower: " << *options.showSamples << ": " << error << "\n";
                status = 1;
            }
        }
    }
    writeReport(out, options.format, params, options.level, estimates);
    return status;
}

}  // namespace pixpower
