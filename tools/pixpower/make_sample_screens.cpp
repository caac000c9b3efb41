// Writes the sample screens scripts/run estimates: the five calibration colours and a
// light and a dark screen of a typical list app, all 1080 × 2340.
#include <cstdio>
#include <string>

#include "tools/pixpower/png_codec.h"
#include "tools/pixpower/sample_app_screen.h"

namespace {

const uint32_t kWidth = 1080;
const uint32_t kHeight = 2340;

// Reports a failure on stderr and returns false without ending the program, so that main can go on
// to the other screens.
bool write(const std::string& directory, const std::string& name, const pixpower::RgbaImage& image) {
    std::string error;
    if (!pixpower::writePng(directory + "/" + name, image, &error)) {
        fprintf(stderr, "make_sample_screens: %s/%s: %s\n", directory.c_str(), name.c_str(), error.c_str());
        return false;
    }
    return true;
}

}  // namespace

// Exits with 2 on wrong usage, 1 if at least one screen could not be written and 0 otherwise.
int main(int argc, char** argv) {
    using pixpower::uniformScreen;
    if (argc != 2) {
        fprintf(stderr, "usage: make_sample_screens DIRECTORY\n");
        return 2;
    }
    const std::string dir = argv[1];
    bool ok = write(dir, "white.png", uniformScreen(kWidth, kHeight, {255, 255, 255}));
    // The write stands before `&& ok` so that it runs even after an earlier failure. If red.png
    // fails, the later screens are still written, and `ok` stays false to the end.
    ok = write(dir, "black.png", uniformScreen(kWidth, kHeight, {0, 0, 0})) && ok;
    ok = write(dir, "red.png", uniformScreen(kWidth, kHeight, {255, 0, 0})) && ok;
    ok = write(dir, "green.png", uniformScreen(kWidth, kHeight, {0, 255, 0})) && ok;
    ok = write(dir, "blue.png", uniformScreen(kWidth, kHeight, {0, 0, 255})) && ok;
    ok = write(dir, "light-app.png", pixpower::appScreen(kWidth, kHeight, pixpower::lightAppTheme())) && ok;
    ok = write(dir, "dark-app.png", pixpower::appScreen(kWidth, kHeight, pixpower::darkAppTheme())) && ok;
    return ok ? 0 : 1;
}
