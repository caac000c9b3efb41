/*
 * Encodes an RGBA image to PNG bytes with libpng's simplified API and writes them out as one file.
 */
#include "tools/pixpower/output/png_writer.h"

#include <png.h>

#include <cstring>

#include "tools/pixpower/base/failure.h"
#include "tools/pixpower/output/whole_file.h"

namespace pixpower {

std::string encodePng(const RgbaImage& image) {
    png_image png;
    memset(&png, 0, sizeof(png));
    png.version = PNG_IMAGE_VERSION;
    png.width = image.width;
    png.height = image.height;
    png.format = PNG_FORMAT_RGBA;
    // Asked once for the size, then written into a buffer of that size.
    png_alloc_size_t size = 0;
    // A row stride of 0 means tightly packed rows, so rgba has to hold width × height × 4 bytes.
    if (!png_image_write_to_memory(&png, nullptr, &size, 0, image.rgba.data(), 0, nullptr)) {
        throw Failure(png.message);
    }
    std::string bytes(size, '\0');
    if (!png_image_write_to_memory(&png, &bytes[0], &size, 0, image.rgba.data(), 0, nullptr)) {
        throw Failure(png.message);
    }
    bytes.resize(size);
    return bytes;
}

void writePng(const std::string& path, const RgbaImage& image) {
    std::string bytes;
    try {
        bytes = encodePng(image);
    } catch (const Failure& failure) {
        // encodePng knows no path, so it is added here; a failed encode leaves before the file is
        // touched.
        throw failure.about(path);
    }
    writeWholeFile(path, bytes);
}

}  // namespace pixpower
