#include "tools/pixpower/output/png_writer.h"

#include <png.h>

#include <cerrno>
#include <cstring>

#include "tools/pixpower/base/failure.h"
#include "tools/pixpower/output/whole_file.h"

namespace pixpower {

void writePng(const std::string& path, const RgbaImage& image) {
    writeWholeFile(path, [&image](const std::string& temporary) {
        png_image png;
        memset(&png, 0, sizeof(png));
        png.version = PNG_IMAGE_VERSION;
        png.width = image.width;
        png.height = image.height;
        png.format = PNG_FORMAT_RGBA;
        // libpng checks every write and the close, so a full disk is reported here.
        errno = 0;
        if (!png_image_write_to_file(&png, temporary.c_str(), 0, image.rgba.data(), 0, nullptr)) {
            const int error = errno;
            throw Failure(error != 0 ? std::string("could not be written (") + strerror(error) + ")"
                                     : std::string(png.message));
        }
    });
}

}  // namespace pixpower
