#include "tools/pixpower/plot/png_writer.h"

#include <png.h>

#include <algorithm>
#include <cstring>

#include "tools/pixpower/base/failure.h"
#include "tools/pixpower/records/whole_file.h"

namespace pixpower {

std::string encodePng(const RgbaImage& image, PngCompression compression) {
    // Compressed once into a buffer of a size that holds most screens (a quarter of the
    // pixels' bytes); only a picture that needs more is compressed again into what libpng
    // then says it needs.
    png_image png;
    auto write = [&](std::string& bytes, png_alloc_size_t* size) {
        memset(&png, 0, sizeof(png));
        png.version = PNG_IMAGE_VERSION;
        png.width = image.width;
        png.height = image.height;
        png.format = PNG_FORMAT_RGBA;
        if (compression == PngCompression::Quick) png.flags = PNG_IMAGE_FLAG_FAST;
        return png_image_write_to_memory(&png, &bytes[0], size, 0, image.rgba.data(), 0, nullptr) != 0;
    };
    png_alloc_size_t size = std::max<png_alloc_size_t>(png_alloc_size_t{image.width} * image.height + 65536, 1 << 20);
    std::string bytes(size, '\0');
    if (!write(bytes, &size)) {
        if (size <= bytes.size() || PNG_IMAGE_FAILED(png)) throw Failure(png.message);
        bytes.assign(size, '\0');
        if (!write(bytes, &size)) throw Failure(png.message);
    }
    bytes.resize(size);
    return bytes;
}

void writePng(const std::string& path, const RgbaImage& image, PngCompression compression) {
    std::string bytes;
    try {
        bytes = encodePng(image, compression);
    } catch (const Failure& failure) {
        throw failure.about(path);
    }
    writeWholeFile(path, bytes);
}

}  // namespace pixpower
