/*
 * Holds the steps the plot writers share around their own drawing. They call requireDriver()
 * first, then startPicture() on a stream of their own, and writePicture() after that stream has
 * ended, so that the PNG is complete when it is decoded.
 */
#include "tools/pixpower/plot/plot_canvas.h"

#include <cstring>
#include <vector>

#include "tools/pixpower/base/failure.h"
#include "tools/pixpower/base/text_format.h"
#include "tools/pixpower/input/png_codec.h"
#include "tools/pixpower/records/whole_file.h"

namespace pixpower {
namespace {

bool driverPresent(const char* name) {
    const char* menuStorage[128];
    const char* deviceStorage[128];
    const char** menus = menuStorage;
    const char** devices = deviceStorage;
    int count = 128;
    // The count goes in as the room in the arrays and comes back as the number of devices found.
    plgDevs(&menus, &devices, &count);
    for (int i = 0; i < count; ++i) {
        if (strcmp(devices[i], name) == 0) return true;
    }
    return false;
}

}  // namespace

const int kColours[6][3] = {{0, 114, 178}, {213, 94, 0}, {0, 158, 115}, {204, 121, 167},
                            {230, 159, 0}, {86, 180, 233}};

void startPicture(FILE* file, const char* geometry) {
    plsdev("pngcairo");
    plsfile(file);
    plsetopt("geometry", geometry);
    plscolbg(255, 255, 255);
    plscol0(1, 0, 0, 0);
    plscol0(2, 190, 190, 190);
    plscol0(15, 120, 120, 120);
    for (size_t i = 0; i < kPalette; ++i) {
        plscol0(static_cast<PLINT>(3 + i), kColours[i][0], kColours[i][1], kColours[i][2]);
    }
    // Device, output file, geometry and background have to be set before this call, which opens
    // the device with them.
    plinit();
    pladv(0);
}

std::string plotText(const std::string& text) {
    std::string out;
    for (char c : validUtf8(text)) {
        if (c == '#') out += "##";
        else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) out += '?';
        else out += c;
    }
    return out;
}

void writePicture(const std::string& path, MemoryStream& memory) {
    // Taking the bytes closes the stream, which flushes what stdio still buffers, and empties
    // `memory`.
    const std::string bytes = memory.take();
    try {
        decodePng(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    } catch (const Failure&) {
        throw Failure(path, "the picture could not be made whole");
    }
    writeWholeFile(path, bytes);
}

void requireDriver(const std::string& path) {
    if (!driverPresent("pngcairo")) {
        throw Failure(path, "PLplot's cairo PNG driver is not installed (Debian: plplot-driver-cairo)");
    }
}

}  // namespace pixpower
