/*
 * Converts between PNG data and RGBA images through libpng's simplified API, whose png_image
 * carries the size, the pixel format and, after a failure, the message handed to the caller.
 */
#include "tools/pixpower/png_codec.h"

#include <png.h>

#include <cstring>

namespace pixpower {

bool looksLikePng(const std::vector<uint8_t>& bytes) {
    return bytes.size() >= 8 && png_sig_cmp(bytes.data(), 0, 8) == 0;
}

DecodeResult decodePng(const std::vector<uint8_t>& bytes) {
    png_image png;
    memset(&png, 0, sizeof(png));
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) {
        return DecodeResult::failure(std::string("not a readable PNG: ") + png.message);
    }
    // Only the header has been read here, so an oversized image is refused before its pixels are
    // allocated. The product is taken in 64 bits: 65536 x 65536 would wrap to 0 in 32.
    if (png.width == 0 || png.height == 0 || uint64_t{png.width} * png.height > kMaxPixels) {
        png_image_free(&png);
        return DecodeResult::failure("PNG of " + std::to_string(png.width) + "x" +
                                     std::to_string(png.height) + " pixels is not supported");
    }
    // Set before PNG_IMAGE_SIZE, which depends on it: at 4 bytes a pixel, 10x5 gives 200 bytes.
    png.format = PNG_FORMAT_RGBA;
    DecodeResult result;
    result.image.width = png.width;
    result.image.height = png.height;
    result.image.rgba.resize(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, result.image.rgba.data(), 0, nullptr)) {
        const std::string why = std::string("corrupt PNG: ") + png.message;
        png_image_free(&png);
        return DecodeResult::failure(why);
    }
    result.ok = true;
    return result;
}

bool writePng(const std::string& path, const RgbaImage& image, std::string* error) {
    png_image png;
    memset(&png, 0, sizeof(png));
    png.version = PNG_IMAGE_VERSION;
    png.width = image.width;
    png.height = image.height;
    png.format = PNG_FORMAT_RGBA;
    // Row stride 0 means rows without padding, so rgba must hold width * height * 4 bytes.
    if (!png_image_write_to_file(&png, path.c_str(), 0, image.rgba.data(), 0, nullptr)) {
        *error = png.message;
        return false;
    }
    return true;
}

}  // namespace pixpower
