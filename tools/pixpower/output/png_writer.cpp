#include "tools/pixpower/output/png_writer.h"

#include <png.h>

#include <cstring>

#include "tools/pixpower/base/failure.h"

namespace pixpower {

void writePng(const std::string& path, const RgbaImage& image) {
    png_image png;
    memset(&png, 0, sizeof(png));
    png.version = PNG_IMAGE_VERSION;
    png.width = image.width;
    png.height = image.height;
    png.format = PNG_FORMAT_RGBA;
    if (!png_image_write_to_file(&png, path.c_str(), 0, image.rgba.data(), 0, nullptr)) {
        throw Failure(path, png.message);
    }
}

}  // namespace pixpower
