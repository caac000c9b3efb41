#include "tools/pixpower/input/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tools/pixpower/base/failure.h"
#include "tools/pixpower/base/file_descriptor.h"

namespace pixpower {

namespace {

// Appends what `fd` gives to `bytes` until it ends, failing past `limit` bytes in all.
template <typename Bytes>
void readOn(int fd, const std::string& path, const std::string& kind, uint64_t limit, bool regular, Bytes* bytes) {
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw Failure(path, std::string("read error (") + strerror(errno) + ")");
        if (n == 0) break;
        if (bytes->size() + static_cast<uint64_t>(n) > limit) {
            const std::string most = std::to_string(limit) + " bytes";
            if (regular) throw Failure(path, "is larger than " + kind + " can be (" + most + ")");
            throw Failure(path, "goes on past " + most + ", more than " + kind + " can be (a device without end?)");
        }
        bytes->insert(bytes->end(), buffer, buffer + n);
    }
}

// Bounded by what is read, not by what the file says of itself: a FIFO, a process's
// output or a device has no size until it ends, and a device may never end.
template <typename Bytes>
Bytes readBounded(const std::string& path, const std::string& kind, uint64_t limit, bool onlyRegular) {
    // Opened without waiting for a FIFO's writer, where only a regular file will do.
    const FileDescriptor fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | (onlyRegular ? O_NONBLOCK : 0)));
    if (fd.get() < 0) throw Failure(path, strerror(errno));
    struct stat info;
    const bool known = fstat(fd.get(), &info) == 0;
    if (known && S_ISDIR(info.st_mode)) throw Failure(path, "is a directory, not " + kind);
    if (onlyRegular) {
        if (!known || !S_ISREG(info.st_mode)) {
            throw Failure(path, "is not a regular file (a FIFO or a device); a file named inside another is read only when it is one");
        }
        fcntl(fd.get(), F_SETFL, fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
    }
    Bytes bytes;
    if (known && S_ISREG(info.st_mode) && static_cast<uint64_t>(info.st_size) <= limit) {
        bytes.reserve(static_cast<size_t>(info.st_size));
    }
    readOn(fd.get(), path, kind, limit, known && S_ISREG(info.st_mode), &bytes);
    return bytes;
}

}  // namespace

std::string readTextFile(const std::string& path, const std::string& kind, long limit) {
    return readBounded<std::string>(path, kind, static_cast<uint64_t>(limit), false);
}

std::vector<uint8_t> readFileBytes(const std::string& path, const std::string& kind, uint64_t limit,
                                   bool onlyRegular) {
    return readBounded<std::vector<uint8_t>>(path, kind, limit, onlyRegular);
}

std::string readRestOf(int fd, const std::string& path, const std::string& kind, long limit, std::string start) {
    readOn(fd, path, kind, static_cast<uint64_t>(limit), false, &start);
    return start;
}

std::string withoutByteOrderMark(const std::string& text) {
    return text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? text.substr(3) : text;
}

std::string trimmed(const std::string& text) {
    const size_t a = text.find_first_not_of(" \t\r");
    if (a == std::string::npos) return "";
    return text.substr(a, text.find_last_not_of(" \t\r") - a + 1);
}

}  // namespace pixpower
