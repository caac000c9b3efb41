// A timeline next to its limit, on two kinds of content: a list app (cheap to decode, like
// most app screens) and a feed of photographs and text, both 1080 × 2340 H.264 scrolling
// every frame. For each, on 4 cores and on 1 (the process's own affinity, narrowed before
// each run), it times decoding the recording alone (the project's reader; and, where FFmpeg's
// command is installed, it and `pixpower timeline` as whole runs side by side) and then the
// whole timeline of it
// (every frame measured, sampled and in full), the same with a panel model (at a level it
// measured, and at one between two), and for the list on 4 cores with --every 10.
// Prints one "timeline/figure/content_Ncores/recording nanoseconds" line per figure, the
// median of the runs.
#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <memory>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_timing.h"
#include "bench/whole_run.h"
#include "tests/support/first_cpus.h"
#include "tools/pixpower/input/recording_reader.h"
#include "tools/samples/recording_writer.h"
#include "tools/pixpower/calibration/app_screen.h"
#include "tools/samples/feed_screen.h"
#include "tools/pixpower/timeline/timeline.h"

namespace {

constexpr int kWidth = 1080, kHeight = 2340;

// A list app scrolling 12 pixels a frame: every frame differs, as in a real session.
void makeListRecording(const std::string& path, int frames) {
    pixpower::RecordingWriter writer;
    writer.open(path, "libx264", kWidth, kHeight, AVRational{1, 30});
    for (int i = 0; i < frames; ++i) {
        writer.write(pixpower::appScreen(kWidth, kHeight, pixpower::lightAppTheme(), static_cast<uint32_t>(i) * 12),
                     i, 1);
    }
    writer.finish();
}

// A feed scrolling 24 pixels a frame through its photographs and text.
void makeFeedRecording(const std::string& path, int frames) {
    const pixpower::FeedPictures pictures = pixpower::feedPictures(kWidth);
    pixpower::RecordingWriter writer;
    writer.open(path, "libx264", kWidth, kHeight, AVRational{1, 30});
    for (int i = 0; i < frames; ++i) {
        writer.write(pixpower::feedScreen(pictures, kWidth, kHeight, static_cast<uint32_t>(i) * 24), i, 1);
    }
    writer.finish();
}

void decodeOnly(const std::string& path) {
    pixpower::RecordingReader reader;
    reader.open(path);
    pixpower::FramePtr frame(av_frame_alloc());
    int64_t ticks, duration;
    std::string why;
    while (reader.next(frame.get(), &ticks, &duration, &why) == pixpower::RecordingReader::Next::Frame) {
        av_frame_unref(frame.get());
    }
}

// A panel model of three measured levels, OLED-like, with every term in use: what
// --panel costs a timeline.
std::shared_ptr<const pixpower::PanelModel> benchPanel() {
    std::vector<pixpower::PanelLevel> levels;
    for (int level : {26, 128, 255}) {
        pixpower::PanelLevel l;
        l.level = level;
        l.black = 40 + 120 * level / 255.0;
        l.frame.drop = 0.15;
        const double weights[3] = {150, 190, 320};
        for (int c = 0; c < 3; ++c) {
            l.curves[c].form = pixpower::CurveForm::Through;
            l.curves[c].exponent = 2.2 + 0.1 * c;
            for (int v : {24, 48, 96, 128, 192, 255}) l.curves[c].points.emplace_back(v, weights[c] * level / 255.0 * std::pow(v / 255.0, 2.2 + 0.1 * c));
        }
        l.product = {-0.2, -0.1, -0.15};
        l.geometric = {0.02, 0.01, 0.01};
        l.allThree = 0.05;
        levels.push_back(l);
    }
    return std::make_shared<const pixpower::PanelModel>(levels, pixpower::BlackCurve{40, 120, 1});
}

// `level` 255 is one the panel model measured; 200 lies between two, evaluated at both.
void timeline(const std::string& path, int every, std::shared_ptr<const pixpower::PanelModel> panel = nullptr, int level = 255) {
    pixpower::TimelineSettings settings;
    settings.params = zelolun::PixPowerParams{800, 39, 845, 905, 1715, 116};
    settings.levels = pixpower::constantLevel(level);
    settings.every = every;
    settings.panel = std::move(panel);
    pixpower::computeTimeline(path, settings);
}

// What a user runs to decode a recording alone: FFmpeg's own command with as many threads
// as cores; and the tool's timeline of it, run the same way.
bool ffmpegAlone(const std::string& path, int threads) {
    return bench::wholeRun({"ffmpeg", "-nostdin", "-v", "error", "-threads", std::to_string(threads), "-i", path, "-f", "null", "-"});
}
bool pixpowerTimeline(const std::string& path) { return bench::wholeRun({PIXPOWER_BINARY, "timeline", path}); }

// Narrows this thread to the first `count` CPUs of `all`: the decoder's threads and the
// workers, made after this, run on those alone. How many it has, or 0 when it cannot.
int narrowTo(const cpu_set_t& all, int count) {
    const cpu_set_t some = firstCpus(all, count);
    if (sched_setaffinity(0, sizeof some, &some) != 0) return 0;
    return CPU_COUNT(&some);
}

}  // namespace

int main(int argc, char** argv) {
    // timeline_bench [FRAMES [RUNS]]: 900 frames (30 s: a recording of a few interactions,
    // cut into a dozen or more groups of pictures) and 5 runs by default.
    const int frames = argc > 1 ? std::atoi(argv[1]) : 900;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("timeline-bench-" + std::to_string(getpid()));
    int status = 0;
    cpu_set_t all;
    CPU_ZERO(&all);
    try {
        if (sched_getaffinity(0, sizeof all, &all) != 0) throw std::runtime_error("cannot read the CPU affinity");
        std::filesystem::create_directories(dir);
        const std::string recording = std::to_string(kWidth) + "x" + std::to_string(kHeight) + "_h264_" +
                                      std::to_string(frames) + "frames";
        struct Content {
            const char* name;
            std::string path;
        };
        const Content contents[] = {{"list", (dir / "list.mp4").string()}, {"feed", (dir / "feed.mp4").string()}};
        const std::shared_ptr<const pixpower::PanelModel> panel = benchPanel();
        makeListRecording(contents[0].path, frames);
        makeFeedRecording(contents[1].path, frames);
        for (const Content& content : contents) {
            for (int wanted : {4, 1}) {
                const int cores = narrowTo(all, wanted);
                if (cores == 0) throw std::runtime_error("cannot set the CPU affinity");
                const bool tenths = wanted == 4 && std::string(content.name) == "list";
                // Interleaved, so that a slow spell of the machine falls on all of them alike.
                std::vector<double> decodes, alls, everyTenth, panels, panelsBetween, ffmpegs, tools;
                bool ffmpeg = true, tool = true;
                for (int i = 0; i < runs; ++i) {
                    decodes.push_back(bench::timed([&] { decodeOnly(content.path); }));
                    if (ffmpeg) ffmpegs.push_back(bench::timed([&] { ffmpeg = ffmpegAlone(content.path, cores); }));
                    if (ffmpeg && tool) tools.push_back(bench::timed([&] { tool = pixpowerTimeline(content.path); }));
                    alls.push_back(bench::timed([&] { timeline(content.path, 1); }));
                    panels.push_back(bench::timed([&] { timeline(content.path, 1, panel); }));
                    panelsBetween.push_back(bench::timed([&] { timeline(content.path, 1, panel, 200); }));
                    if (tenths) everyTenth.push_back(bench::timed([&] { timeline(content.path, 10); }));
                }
                const std::string where = std::string(content.name) + "_" + std::to_string(cores) + "cores/" + recording;
                printf("timeline/decodeOnly/%s %.1f\n", where.c_str(), bench::median(decodes));
                if (ffmpeg && tool) {
                    printf("timeline/ffmpegAlone/%s %.1f\n", where.c_str(), bench::median(ffmpegs));
                    printf("timeline/pixpowerRun/%s %.1f\n", where.c_str(), bench::median(tools));
                }
                printf("timeline/everyFrame/%s %.1f\n", where.c_str(), bench::median(alls));
                printf("timeline/everyFramePanel/%s %.1f\n", where.c_str(), bench::median(panels));
                printf("timeline/everyFramePanelBetween/%s %.1f\n", where.c_str(), bench::median(panelsBetween));
                if (tenths) printf("timeline/every10/%s %.1f\n", where.c_str(), bench::median(everyTenth));
            }
        }
    } catch (const std::exception& e) {
        fprintf(stderr, "timeline_bench: %s\n", e.what());
        status = 1;
    }
    sched_setaffinity(0, sizeof all, &all);
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return status;
}
