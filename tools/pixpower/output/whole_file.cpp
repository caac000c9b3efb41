#include "tools/pixpower/output/whole_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "tools/pixpower/base/failure.h"

namespace pixpower {
namespace {

// The temporary file's name, removed unless it was renamed into place.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::string& path) {
        std::string pattern = path + ".partial-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        const int fd = mkstemp(name.data());
        if (fd < 0) throw Failure(path, strerror(errno));
        close(fd);
        name_ = name.data();
        // A new file of the user's usual permissions, not mkstemp's private ones.
        const mode_t mask = umask(0);
        umask(mask);
        chmod(name_.c_str(), 0666 & ~mask);
    }
    ~TemporaryFile() {
        if (!name_.empty()) unlink(name_.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    const std::string& name() const { return name_; }
    void renameTo(const std::string& path) {
        if (rename(name_.c_str(), path.c_str()) != 0) throw Failure(path, strerror(errno));
        name_.clear();
    }

private:
    std::string name_;
};

}  // namespace

void writeWholeFile(const std::string& path, const std::function<void(const std::string&)>& write,
                    const std::function<void(const std::string&)>& check) {
    struct stat info;
    if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) throw Failure(path, "is a directory");
    TemporaryFile temporary(path);
    try {
        write(temporary.name());
        if (check) check(temporary.name());
    } catch (const Failure& failure) {
        // Said of the file the user named, not of the temporary one.
        throw Failure(path, failure.reason());
    }
    temporary.renameTo(path);
}

void writeWholeText(const std::string& path, const std::string& text) {
    writeWholeFile(path, [&text](const std::string& temporary) {
        FILE* f = fopen(temporary.c_str(), "wb");
        if (f == nullptr) throw Failure(strerror(errno));
        const bool written = fwrite(text.data(), 1, text.size(), f) == text.size();
        if (fclose(f) != 0 || !written) throw Failure(std::string("could not be written (") + strerror(errno) + ")");
    });
}

}  // namespace pixpower
