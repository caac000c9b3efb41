// Writes the sample recording scripts/run shows a timeline of: a list app at 1080 × 2340
// and 30 frames a second, still for a second, scrolling for three, then switched to its
// dark theme and scrolling back for two, as H.264 in MP4 like the platform's screenrecord.
#include <cstdio>
#include <string>

#include "tools/pixpower/base/failure.h"
#include "tools/samples/recording_writer.h"
#include "tools/pixpower/output/screens.h"

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        fprintf(stderr, "usage: make_sample_recording OUT.mp4 [SECONDS]\n");
        return 2;
    }
    const int fps = 30;
    const int seconds = argc == 3 ? atoi(argv[2]) : 6;
    if (seconds < 1 || seconds > 3600) {
        fprintf(stderr, "make_sample_recording: SECONDS is 1 to 3600, not '%s'\n", argv[2]);
        return 2;
    }
    try {
        pixpower::RecordingWriter writer;
        writer.open(argv[1], "libx264", 1080, 2340, AVRational{1, fps});
        const int frames = seconds * fps;
        const int darkFrom = frames * 2 / 3;
        uint32_t scroll = 0;
        for (int i = 0; i < frames; ++i) {
            const bool dark = i >= darkFrom;
            if (i >= fps && !dark) scroll += 14;
            if (dark && scroll >= 10) scroll -= 10;
            writer.write(pixpower::appScreen(1080, 2340,
                                             dark ? pixpower::darkAppTheme() : pixpower::lightAppTheme(),
                                             scroll),
                         i, 1);
        }
        writer.finish();
    } catch (const pixpower::Failure& failure) {
        fprintf(stderr, "make_sample_recording: %s\n", failure.what());
        return 1;
    }
    return 0;
}
