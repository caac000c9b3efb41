/*
 * Reads an image file into memory up to a fixed bound and passes the bytes to the PNG or the raw
 * dump decoder, chosen by content and not by file name. Failures come back as a DecodeResult with
 * a message.
 */
#include "tools/pixpower/load_image.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tools/pixpower/png_codec.h"
#include "tools/pixpower/raw_dump.h"

namespace pixpower {

DecodeResult loadImage(const std::string& path) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0) return DecodeResult::failure(strerror(errno));
    if (S_ISDIR(info.st_mode)) return DecodeResult::failure("is a directory, not an image");
    FILE* f = fopen(path.c_str(), "rb");
    if (f == nullptr) return DecodeResult::failure(strerror(errno));
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    size_t n;
    // Bounded: a dump of the largest accepted image plus its header.
    const size_t limit = kMaxPixels * 4 + 16;
    while ((n = fread(chunk, 1, sizeof(chunk), f)) > 0) {
        // Tested before the chunk is added, so `bytes` never grows past the limit.
        if (bytes.size() + n > limit) {
            fclose(f);
            return DecodeResult::failure("file too large for an image");
        }
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    // fread returns 0 both at the end and on an error; ferror tells them apart and must be asked
    // before fclose.
    const bool failed = ferror(f) != 0;
    fclose(f);
    if (failed) return DecodeResult::failure("read error");
    return looksLikePng(bytes) ? decodePng(bytes) : decodeRawDump(bytes);
}

}  // namespace pixpower
