// Writes the sample screens scripts/run estimates: the five calibration colours and a
// light and a dark screen of a typical list app, all 1080 × 2340.
#include <cstdio>
#include <filesystem>
#include <string>

#include "tools/pixpower/base/failure.h"
#include "tools/pixpower/plot/png_writer.h"
#include "tools/pixpower/calibration/app_screen.h"

namespace {

const uint32_t kWidth = 1080;
const uint32_t kHeight = 2340;

}  // namespace

// Exit codes differ by cause: 2 when the argument count is wrong, 1 when at least one screen could
// not be written, 0 when all were.
int main(int argc, char** argv) {
    using pixpower::uniformScreen;
    if (argc != 2) {
        fprintf(stderr, "usage: make_sample_screens DIRECTORY\n");
        return 2;
    }
    const std::string dir = argv[1];
    // All seven pictures are drawn and held in memory before the first is written. At 4 bytes a
    // pixel each takes 1080 × 2340 × 4 = 10,108,800 bytes, about 71 MB together.
    const std::pair<const char*, pixpower::RgbaImage> screens[] = {
        {"white.png", uniformScreen(kWidth, kHeight, {255, 255, 255})},
        {"black.png", uniformScreen(kWidth, kHeight, {0, 0, 0})},
        {"red.png", uniformScreen(kWidth, kHeight, {255, 0, 0})},
        {"green.png", uniformScreen(kWidth, kHeight, {0, 255, 0})},
        {"blue.png", uniformScreen(kWidth, kHeight, {0, 0, 255})},
        {"light-app.png", pixpower::appScreen(kWidth, kHeight, pixpower::lightAppTheme())},
        {"dark-app.png", pixpower::appScreen(kWidth, kHeight, pixpower::darkAppTheme())},
    };
    int status = 0;
    for (const auto& screen : screens) {
        // The try sits inside the loop so that one screen's Failure is reported and the rest are
        // still written; status then stays 1.
        try {
            pixpower::writePng((std::filesystem::path(dir) / screen.first).string(), screen.second);
        } catch (const pixpower::Failure& failure) {
            fprintf(stderr, "make_sample_screens: %s\n", failure.what());
            status = 1;
        }
    }
    return status;
}
