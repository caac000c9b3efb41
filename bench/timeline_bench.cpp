// A timeline next to its limit: decoding a 1080 × 2340 H.264 recording alone, then the
// whole timeline of it (every frame converted, sampled and scanned in full), and with
// --every 10. Prints one "name nanoseconds" line per figure, the median of the runs.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/pixpower/recording_reader.h"
#include "tools/pixpower/recording_writer.h"
#include "tools/pixpower/sample_app_screen.h"
#include "tools/pixpower/timeline.h"

namespace {

using Clock = std::chrono::steady_clock;

// A list app scrolling: every frame differs, as in a real session.
bool makeRecording(const std::string& path, int frames) {
    pixpower::RecordingWriter writer;
    std::string error;
    bool ok = writer.open(path, "libx264", 1080, 2340, AVRational{1, 30}, &error);
    for (int i = 0; ok && i < frames; ++i) {
        ok = writer.write(pixpower::appScreen(1080, 2340, pixpower::lightAppTheme(), static_cast<uint32_t>(i) * 12),
                          i, 1, &error);
    }
    ok = ok && writer.finish(&error);
    if (!ok) fprintf(stderr, "timeline_bench: %s: %s\n", path.c_str(), error.c_str());
    return ok;
}

double decodeOnly(const std::string& path) {
    const auto start = Clock::now();
    pixpower::RecordingReader reader;
    std::string error;
    if (!reader.open(path, &error)) return -1;
    pixpower::FramePtr frame(av_frame_alloc());
    int64_t ticks, duration;
    while (reader.next(frame.get(), &ticks, &duration, &error) == pixpower::RecordingReader::Next::Frame) {
        av_frame_unref(frame.get());
    }
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count();
}

double timeline(const std::string& path, int every) {
    const auto start = Clock::now();
    pixpower::TimelineSettings settings;
    settings.params = zelolun::PixPowerParams{800, 39, 845, 905, 1715, 116};
    settings.levels = pixpower::constantLevel(255);
    settings.every = every;
    pixpower::Timeline t;
    std::string error;
    if (!pixpower::computeTimeline(path, settings, &t, &error)) return -1;
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    // timeline_bench [FRAMES [RUNS]]: 300 frames (10 s) and 9 runs by default.
    const int frames = argc > 1 ? std::atoi(argv[1]) : 300;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 9;
    char dir[] = "/tmp/timeline-bench-XXXXXX";
    if (mkdtemp(dir) == nullptr) return 1;
    const std::string path = std::string(dir) + "/scroll-1080x2340.mp4";
    int status = makeRecording(path, frames) ? 0 : 1;
    if (status == 0) {
        // Interleaved, so that a slow spell of the machine falls on all three alike.
        std::vector<double> decodes, alls, tenths;
        for (int i = 0; i < runs; ++i) {
            decodes.push_back(decodeOnly(path));
            alls.push_back(timeline(path, 1));
            tenths.push_back(timeline(path, 10));
        }
        const double decode = median(decodes), all = median(alls), tenth = median(tenths);
        if (decode < 0 || all < 0 || tenth < 0) status = 1;
        printf("timeline/decodeOnly/1080x2340_h264_%dframes %.1f\n", frames, decode);
        printf("timeline/everyFrame/1080x2340_h264_%dframes %.1f\n", frames, all);
        printf("timeline/every10/1080x2340_h264_%dframes %.1f\n", frames, tenth);
    }
    remove(path.c_str());
    rmdir(dir);
    return status;
}
