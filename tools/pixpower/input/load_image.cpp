/*
 * Reads a whole image file into memory and picks the decoder by the PNG signature.
 */
#include "tools/pixpower/input/load_image.h"

#include "tools/pixpower/base/failure.h"
#include "tools/pixpower/input/png_codec.h"
#include "tools/pixpower/input/raw_dump.h"
#include "tools/pixpower/input/text_file.h"

namespace pixpower {
namespace {

// A dump of the largest accepted image, and its header.
constexpr uint64_t kMaxImageFileBytes = kMaxPixels * 4 + 16;

}  // namespace

RgbaImage loadImage(const std::string& path, std::string* kind, bool namedInFile) {
    const std::vector<uint8_t> bytes = readFileBytes(path, "an image", kMaxImageFileBytes, namedInFile);
    const bool png = looksLikePng(bytes);
    // Whatever lacks that signature goes to decodeRawDump. The kind is set before decoding, so it
    // is filled in even when the decoder throws.
    if (kind != nullptr) *kind = png ? "png" : "screencap";
    try {
        return png ? decodePng(bytes) : decodeRawDump(bytes);
    } catch (const Failure& failure) {
        throw failure.about(path);
    }
}

}  // namespace pixpower
