// Writes the sample recordings scripts/run shows timelines of: a list app at 1080 × 2340
// and 30 frames a second, still for a second, scrolling for three, then scrolling back for
// two, as H.264 in MP4 like the platform's screenrecord (no colour tags). THEME "switch"
// (the default) turns to the dark theme for the last third; "light" and "dark" keep one
// theme throughout, the same flow for comparing the two.
//   make_sample_recording OUT.mp4 [SECONDS [THEME]]
#include <cstdio>
#include <string>

#include "tools/pixpower/base/failure.h"
#include "tools/samples/recording_writer.h"
#include "tools/pixpower/calibration/app_screen.h"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 4) {
        fprintf(stderr, "usage: make_sample_recording OUT.mp4 [SECONDS [light|dark|switch]]\n");
        return 2;
    }
    const std::string theme = argc == 4 ? argv[3] : "switch";
    if (theme != "light" && theme != "dark" && theme != "switch") {
        fprintf(stderr, "make_sample_recording: THEME is light, dark or switch, not '%s'\n", theme.c_str());
        return 2;
    }
    const int fps = 30;
    const int seconds = argc >= 3 ? atoi(argv[2]) : 6;
    if (seconds < 1 || seconds > 3600) {
        fprintf(stderr, "make_sample_recording: SECONDS is 1 to 3600, not '%s'\n", argv[2]);
        return 2;
    }
    try {
        pixpower::RecordingWriter writer;
        writer.open(argv[1], "libx264", 1080, 2340, AVRational{1, fps});
        const int frames = seconds * fps;
        const int backFrom = frames * 2 / 3;
        uint32_t scroll = 0;
        for (int i = 0; i < frames; ++i) {
            const bool back = i >= backFrom;
            const bool dark = theme == "dark" || (theme == "switch" && back);
            if (i >= fps && !back) scroll += 14;
            if (back && scroll >= 10) scroll -= 10;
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
