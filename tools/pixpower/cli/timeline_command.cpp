// pixpower timeline RECORDING...: display power and energy over screen recordings.
#include <cstdio>
#include <memory>

#include "tools/pixpower/base/text_format.h"
#include "tools/pixpower/cli/commands.h"
#include "tools/pixpower/cli/options.h"
#include "tools/pixpower/output/plot.h"
#include "tools/pixpower/output/timeline_report.h"

namespace pixpower {
namespace {

struct TimelineOptions {
    CalibrationOptions calibration;
    int level = 255;
    std::string levelsFile;
    int every = 1;
    Format format = Format::Table;
    std::string plot;
    std::vector<std::string> recordings;
};

int runTimeline(const TimelineOptions& o, const Console& console) {
    if (o.recordings.empty()) throw UsageError("no recording given");
    if (o.every < 1) throw UsageError("--every takes a positive count");
    const Calibration calibration = resolveCalibration(o.calibration);
    TimelineSettings settings;
    settings.every = o.every;
    settings.levels = constantLevel(o.level);
    std::string levelsText = "level " + std::to_string(o.level);
    if (!o.levelsFile.empty()) {
        settings.levels = readLevelSchedule(o.levelsFile);  // without it nothing can be done
        levelsText = "levels from " + o.levelsFile;
    }
    settings.params = paramsInForce(calibration, console);

    int status = 0;
    std::vector<Timeline> timelines;
    for (const std::string& file : o.recordings) {
        if (console.errIsTerminal) {
            settings.progress = [&console, &file](double done, double total) {
                console.err << "\r" << file << ": " << rounded(done, 1) << " s";
                if (total > 0) console.err << " of " << rounded(total, 1) << " s";
                console.err << "\033[K" << std::flush;
            };
        }
        Timeline t;
        try {
            t = computeTimeline(file, settings);
        } catch (const Failure& failure) {
            if (console.errIsTerminal) console.err << "\r\033[K" << std::flush;
            sayFailure(console, failure);
            status = 1;
            continue;
        }
        if (console.errIsTerminal) console.err << "\r\033[K" << std::flush;
        if (!t.complete) {
            sayFailure(console, Failure(file, "stopped at " + rounded(t.duration, 2) + " s (" +
                                                  t.stopReason + "); reported up to there, marked incomplete"));
            status = 1;
        }
        timelines.push_back(std::move(t));
    }
    TimelineContext context{settings.params, levelsText, o.every};
    writeTimelineReport(console.out, o.format, context, timelines);
    if (!o.plot.empty() && !timelines.empty()) {
        try {
            writePlot(o.plot, timelinePlot(timelines));
        } catch (const Failure& failure) {
            sayFailure(console, failure);
            status = 1;
        }
    }
    return status;
}

}  // namespace

CommandRunner addTimelineCommand(CLI::App& app) {
    auto o = std::make_shared<TimelineOptions>();
    addCalibrationOptions(app, o->calibration);
    CLI::Option* level = addLevelOption(app, o->level);
    addPathOption(app, "--levels", o->levelsFile, "backlight levels over time: a csv of seconds,level rows")
        ->excludes(level);
    addCountOption(app, "--every", o->every, "estimate every K-th frame only (default 1)");
    addFormatOption(app, o->format, {Format::Table, Format::Csv, Format::Json});
    addPathOption(app, "--plot", o->plot, "draw power over time into this PNG");
    app.add_option("RECORDING", o->recordings, "a screen recording (MP4, MKV, WebM, ...)");
    return [o](const Console& console) { return runTimeline(*o, console); };
}

}  // namespace pixpower
