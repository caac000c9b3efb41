#include "tools/pixpower/input/load_image.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "tools/pixpower/base/failure.h"
#include "tools/pixpower/input/png_codec.h"
#include "tools/pixpower/input/raw_dump.h"

namespace pixpower {
namespace {

struct FileCloser {
    void operator()(FILE* f) const { fclose(f); }
};

std::vector<uint8_t> readBounded(const std::string& path) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0) throw Failure(path, strerror(errno));
    if (S_ISDIR(info.st_mode)) throw Failure(path, "is a directory, not an image");
    const std::unique_ptr<FILE, FileCloser> f(fopen(path.c_str(), "rb"));
    if (!f) throw Failure(path, strerror(errno));
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    size_t n;
    // Bounded: a dump of the largest accepted image plus its header.
    const size_t limit = kMaxPixels * 4 + 16;
    while ((n = fread(chunk, 1, sizeof(chunk), f.get())) > 0) {
        if (bytes.size() + n > limit) throw Failure(path, "file too large for an image");
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    if (ferror(f.get()) != 0) throw Failure(path, "read error");
    return bytes;
}

}  // namespace

RgbaImage loadImage(const std::string& path) {
    const std::vector<uint8_t> bytes = readBounded(path);
    try {
        return looksLikePng(bytes) ? decodePng(bytes) : decodeRawDump(bytes);
    } catch (const Failure& failure) {
        throw failure.about(path);
    }
}

}  // namespace pixpower
