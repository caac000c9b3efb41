// pixpower timeline RECORDING...: display power and energy over screen recordings.
#include <cstdio>
#include <memory>

#include "tools/pixpower/calibration.h"
#include "tools/pixpower/commands.h"
#include "tools/pixpower/plot.h"
#include "tools/pixpower/text_format.h"
#include "tools/pixpower/timeline_report.h"

namespace pixpower {
namespace {

// Runs the timeline command: recordings in, one report and perhaps a plot out. addTimelineCommand
// ties the parser to a shared TimelineOptions, and the runner it returns hands them to
// runTimeline. That checks the options, builds settings common to the recordings, computes them
// one after another and reports on the ones that gave a timeline. Wrong usage ends with status 2
// before a recording is opened; a recording that fails or stops early makes the status 1, and the
// next one still runs.
struct TimelineOptions {
    Calibration calibration;
    int level = 255;
    std::string levelsFile;
    int every = 1;
    Format format = Format::Table;
    std::string plot;
    std::vector<std::string> recordings;
};

CommandResult runTimeline(const TimelineOptions& o, const Console& console) {
    if (o.recordings.empty()) return {"no recording given", 2};
    if (o.every < 1) return {"--every takes a positive count", 2};
    if (const auto error = calibrationUsageError(o.calibration)) return {error, 2};
    TimelineSettings settings;
    settings.every = o.every;
    settings.levels = constantLevel(o.level);
    std::string levelsText = "level " + std::to_string(o.level);
    if (!o.levelsFile.empty()) {
        std::string error;
        if (!readLevelSchedule(o.levelsFile, &settings.levels, &error)) {
            sayFailure(console, o.levelsFile, error);
            // sayFailure has already told the user, so the result carries a status and no message.
            return {std::nullopt, 1};
        }
        levelsText = "levels from " + o.levelsFile;
    }
    settings.params = paramsInForce(o.calibration, console.err);

    CommandResult result;
    std::vector<Timeline> timelines;
    for (const std::string& file : o.recordings) {
        if (console.errIsTerminal) {
            // Set again for each recording, because the callback prints the file it captured.
            settings.progress = [&console, &file](double done, double total) {
                console.err << "\r" << file << ": " << rounded(done, 1) << " s";
                if (total > 0) console.err << " of " << rounded(total, 1) << " s";
                // The text has no newline and the next call starts over at the left, so the rest
                // of the line is erased; a shorter text would otherwise leave the end of a longer
                // one.
                console.err << "\033[K" << std::flush;
            };
        }
        Timeline t;
        std::string error;
        const bool ok = computeTimeline(file, settings, &t, &error);
        if (console.errIsTerminal) console.err << "\r\033[K" << std::flush;
        if (!ok) {
            sayFailure(console, file, error);
            result.status = 1;
            continue;
        }
        if (!t.complete) {
            console.err << "pixpower: " << file << ": stopped at " << rounded(t.duration) << " s ("
                        << t.stopReason << "); reported up to there, marked incomplete\n";
            result.status = 1;
        }
        // A timeline that stopped early is kept as well; only failed recordings are left out, and
        // the report may come out with none.
        timelines.push_back(std::move(t));
    }
    TimelineContext context{settings.params, levelsText, o.every};
    writeTimelineReport(console.out, o.format, context, timelines);
    if (!o.plot.empty() && !timelines.empty()) {
        std::string error;
        if (!writePlot(o.plot, timelinePlot(timelines), &error)) {
            sayFailure(console, o.plot, error);
            result.status = 1;
        }
    }
    return result;
}

}  // namespace

CommandRunner addTimelineCommand(CLI::App& app) {
    // The parser fills these fields after this function has returned, so they live on the heap;
    // the runner's copy of the pointer keeps them alive.
    auto o = std::make_shared<TimelineOptions>();
    addCalibrationOptions(app, o->calibration);
    addLevelOption(app, o->level);
    CLI::Option* levels =
        app.add_option("--levels", o->levelsFile, "backlight levels over time: a csv of seconds,level rows");
    // get_option throws for an unknown name, so --level has to be registered before this line.
    levels->excludes(app.get_option("--level"));
    app.add_option("--every", o->every, "estimate every K-th frame only (default 1)");
    addFormatOption(app, o->format);
    app.add_option("--plot", o->plot, "draw power over time into this PNG");
    app.add_option("RECORDING", o->recordings, "a screen recording (MP4, MKV, WebM, ...)");
    return [o](const Console& console) { return runTimeline(*o, console); };
}

}  // namespace pixpower
