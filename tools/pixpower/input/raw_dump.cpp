/*
 * Turns the bytes of a raw screen dump into an 8-bit RGBA image. The first three words give width,
 * height and format, and the format table turns them into an expected payload size. The file's
 * exact length then settles where the pixels start. When no header length fits, the format and the
 * dimensions decide which error is thrown.
 */
#include "tools/pixpower/input/raw_dump.h"

#include <string>

#include "tools/pixpower/base/failure.h"

namespace pixpower {
namespace {

uint32_t littleEndian32(const uint8_t* p) {
    return p[0] | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

// The platform's pixel formats a screencap dump may carry.
struct DumpFormat {
    uint32_t code;
    const char* name;
    uint32_t bytesPerPixel;
};
const DumpFormat kDumpFormats[] = {
    {1, "RGBA_8888", 4}, {2, "RGBX_8888", 4}, {3, "RGB_888", 3}, {4, "RGB_565", 2}, {5, "BGRA_8888", 4}};

const DumpFormat* dumpFormat(uint32_t code) {
    for (const DumpFormat& f : kDumpFormats) {
        if (f.code == code) return &f;
    }
    return nullptr;
}

}  // namespace

RgbaImage decodeRawDump(const std::vector<uint8_t>& bytes) {
    if (bytes.size() < 12) {
        throw Failure("neither a PNG nor a screencap dump (" +
                                     std::to_string(bytes.size()) + " bytes)");
    }
    const uint32_t width = littleEndian32(bytes.data());
    const uint32_t height = littleEndian32(bytes.data() + 4);
    const uint32_t format = littleEndian32(bytes.data() + 8);
    // Widened before multiplying: 65536 x 65536 would wrap to 0 in 32 bits.
    const uint64_t pixels = uint64_t{width} * height;
    const DumpFormat* known = dumpFormat(format);
    // A dump's size follows from its header; a file whose size fits no header of its
    // own is some other kind of file, whatever its first words say.
    size_t header = 0;
    if (known != nullptr && pixels > 0 && pixels <= kMaxPixels) {
        // At most 2^26 pixels of 4 bytes, so nothing here overflows. A 2x1 RGBA_8888 dump has a
        // payload of 8: a file of 20 bytes has a 12-byte header, one of 24 a 16-byte header.
        const uint64_t payload = pixels * known->bytesPerPixel;
        if (bytes.size() == 12 + payload) header = 12;
        else if (bytes.size() == 16 + payload) header = 16;
    }
    const bool supported = format == 1 || format == 2;
    if (header == 0 && !supported) throw Failure("neither a PNG nor a screencap dump");
    // Here a header length was matched, which takes a table entry, so `known` is not null.
    if (!supported) {
        throw Failure("screencap pixel format " + std::to_string(format) + " (" + known->name +
                      ") is not supported (RGBA_8888 = 1 and RGBX_8888 = 2 are)");
    }
    // Dimensions out of range leave `header` at 0 too, so they must be told apart before the size
    // mismatch below.
    if (pixels == 0 || pixels > kMaxPixels) {
        throw Failure("screencap dump of " + std::to_string(width) + "x" +
                                     std::to_string(height) + " pixels is not supported");
    }
    if (header == 0) {
        throw Failure("screencap dump of " + std::to_string(bytes.size()) +
                                     " bytes does not match its " + std::to_string(width) + "x" +
                                     std::to_string(height) + " header");
    }
    RgbaImage image;
    image.width = width;
    image.height = height;
    image.rgba.assign(bytes.begin() + static_cast<std::ptrdiff_t>(header), bytes.end());
    if (format == 2) {
        // The fourth byte of an RGBX pixel is padding, not alpha, so bytes 3, 7, 11 and so on
        // become opaque.
        for (size_t i = 3; i < image.rgba.size(); i += 4) image.rgba[i] = 0xff;
    }
    return image;
}

}  // namespace pixpower
