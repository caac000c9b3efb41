// A timeline next to its limit: decoding a 1080 × 2340 H.264 recording alone, then the
// whole timeline of it (every frame converted, sampled and scanned in full), and with
// --every 10. Prints one "name nanoseconds" line per figure, the median of the runs.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_timing.h"
#include "tools/pixpower/input/recording_reader.h"
#include "tools/samples/recording_writer.h"
#include "tools/pixpower/output/screens.h"
#include "tools/pixpower/estimate/timeline.h"

namespace {

// A list app scrolling: every frame differs, as in a real session.
void makeRecording(const std::string& path, int frames) {
    pixpower::RecordingWriter writer;
    writer.open(path, "libx264", 1080, 2340, AVRational{1, 30});
    for (int i = 0; i < frames; ++i) {
        writer.write(pixpower::appScreen(1080, 2340, pixpower::lightAppTheme(), static_cast<uint32_t>(i) * 12),
                     i, 1);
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

void timeline(const std::string& path, int every) {
    pixpower::TimelineSettings settings;
    settings.params = zelolun::PixPowerParams{800, 39, 845, 905, 1715, 116};
    settings.levels = pixpower::constantLevel(255);
    settings.every = every;
    pixpower::computeTimeline(path, settings);
}

}  // namespace

int main(int argc, char** argv) {
    // timeline_bench [FRAMES [RUNS]]: 300 frames (10 s) and 9 runs by default.
    const int frames = argc > 1 ? std::atoi(argv[1]) : 300;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 9;
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("timeline-bench-" + std::to_string(getpid()));
    const std::string path = (dir / "scroll-1080x2340.mp4").string();
    int status = 0;
    try {
        std::filesystem::create_directories(dir);
        makeRecording(path, frames);
        // Interleaved, so that a slow spell of the machine falls on all three alike.
        std::vector<double> decodes, alls, tenths;
        for (int i = 0; i < runs; ++i) {
            decodes.push_back(bench::timed([&] { decodeOnly(path); }));
            alls.push_back(bench::timed([&] { timeline(path, 1); }));
            tenths.push_back(bench::timed([&] { timeline(path, 10); }));
        }
        printf("timeline/decodeOnly/1080x2340_h264_%dframes %.1f\n", frames, bench::median(decodes));
        printf("timeline/everyFrame/1080x2340_h264_%dframes %.1f\n", frames, bench::median(alls));
        printf("timeline/every10/1080x2340_h264_%dframes %.1f\n", frames, bench::median(tenths));
    } catch (const std::exception& e) {
        fprintf(stderr, "timeline_bench: %s\n", e.what());
        status = 1;
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return status;
}
