#include "tools/pixpower/output/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <vector>

#include "tools/pixpower/base/failure.h"
#include "tools/pixpower/base/file_descriptor.h"
#include "tools/pixpower/output/removal_on_signal.h"

namespace pixpower {
namespace {

std::string errorText(int error) { return strerror(error); }

// What stands at an output's name once symbolic links are followed.
struct OutputName {
    std::string path;  // the name itself, or the file its links lead to
    bool exists = false;
    struct stat info {};
};

std::string folderOf(const std::string& path) {
    const std::string folder = std::filesystem::path(path).parent_path().string();
    return folder.empty() ? "." : folder;
}

OutputName resolveOutput(const std::string& asked) {
    std::string name = asked;
    for (int hops = 0; hops <= 40; ++hops) {
        OutputName out;
        out.path = name;
        if (lstat(name.c_str(), &out.info) != 0) {
            if (errno == ENOENT) return out;  // made new; a missing folder is said when creating
            throw Failure(asked, errorText(errno));
        }
        out.exists = true;
        if (!S_ISLNK(out.info.st_mode)) return out;
        std::vector<char> target(PATH_MAX + 1);
        const ssize_t n = readlink(name.c_str(), target.data(), PATH_MAX);
        if (n <= 0) throw Failure(asked, errorText(n < 0 ? errno : ENOENT));
        const std::string link(target.data(), static_cast<size_t>(n));
        name = link[0] == '/' ? link : (std::filesystem::path(folderOf(name)) / link).string();
    }
    throw Failure(asked, errorText(ELOOP));
}

// Whether this user may write what `info` describes. Root may write anything, so it is
// held to the permission bits as far as "read-only" goes: nothing is written where no one
// may write. Others are asked of the kernel.
bool permitsWriting(const std::string& name, const struct stat& info, bool folder) {
    if (geteuid() == 0) return (info.st_mode & 0222) != 0;
    return access(name.c_str(), folder ? W_OK | X_OK : W_OK) == 0;
}

// A new file of a short name in `folder`, made by the kernel with the user's umask (and
// any default permissions the folder gives). Short, so that it fits where the name fits.
int createTemporary(const std::string& folder, std::string* name) {
    static std::mt19937_64 random{std::random_device{}()};
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = folder + "/.pixpower-";
        for (int i = 0; i < 6; ++i) candidate += kLetters[random() % 62];
        const int fd = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            *name = candidate;
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    errno = EEXIST;
    return -1;
}

// Syncs a folder, so that a name just given in it lasts; a file system that cannot is let be.
void syncFolder(const std::string& folder) {
    const FileDescriptor fd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0) return;
    if (fsync(fd.get()) != 0) {
        // EINVAL: nothing to sync on this file system
    }
}

// The temporary file beside the output, removed unless it took the output's name.
class TemporaryFile {
public:
    TemporaryFile(const std::string& asked, const std::string& folder) {
        const SignalsHeld held;
        fd_ = createTemporary(folder, &name_);
        if (fd_ < 0) throw Failure(asked, errorText(errno));
        removal_.reset(new RemovalOnSignal(name_, false));
    }
    // Removed before it is let go of, so that a signal between the two finds no file.
    ~TemporaryFile() {
        if (fd_ >= 0) close(fd_);
        if (!name_.empty()) unlink(name_.c_str());
        removal_.reset();
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    const std::string& name() const { return name_; }
    // The owner, then the mode (changing the owner may clear set-id bits); an owner this
    // user may not give away stays its own.
    void takeOwnerAndMode(const struct stat& of) {
        if (fchown(fd_, of.st_uid, of.st_gid) != 0) {
            // not permitted to anyone but root: the mode is still kept
        }
        if (fchmod(fd_, of.st_mode & 07777) != 0) throw Failure(errorText(errno));
    }
    // The writers open it by name; this descriptor stays on the same file for the owner,
    // the mode and the sync once they are done.
    void renameTo(const std::string& asked, const std::string& path) {
        if (fsync(fd_) != 0 && errno != EINVAL) throw Failure(asked, "could not be written (" + errorText(errno) + ")");
        if (rename(name_.c_str(), path.c_str()) != 0) throw Failure(asked, errorText(errno));
        removal_.reset();
        name_.clear();
        // The new name is only durable once its folder is.
        syncFolder(folderOf(path));
    }

private:
    int fd_ = -1;
    std::string name_;
    std::unique_ptr<RemovalOnSignal> removal_;
};

// A folder of its own in the temporary directory, for an output that cannot be renamed
// into place: made there whole, then copied.
class TemporaryFolder {
public:
    explicit TemporaryFolder(const std::string& asked) {
        const SignalsHeld held;
        const std::string pattern = (std::filesystem::temp_directory_path() / "pixpower-XXXXXX").string();
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (mkdtemp(name.data()) == nullptr) throw Failure(asked, "no temporary folder (" + errorText(errno) + ")");
        folder_ = name.data();
        file_ = folder_ + "/output";
        folderRemoval_.reset(new RemovalOnSignal(folder_, true));
        fileRemoval_.reset(new RemovalOnSignal(file_, false));
    }
    ~TemporaryFolder() {
        unlink(file_.c_str());
        fileRemoval_.reset();
        rmdir(folder_.c_str());
        folderRemoval_.reset();
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::string& file() const { return file_; }

private:
    std::string folder_, file_;
    std::unique_ptr<RemovalOnSignal> folderRemoval_, fileRemoval_;
};

// Copies the finished file into what stands at `path` (a device, a FIFO), every write
// checked as standard output's are.
void copyInto(const std::string& asked, const std::string& path, const std::string& from) {
    FileDescriptor in(open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0) throw Failure(asked, errorText(errno));
    FileDescriptor out(open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC));
    if (out.get() < 0) throw Failure(asked, errorText(errno));
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const ssize_t n = read(in.get(), buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw Failure(asked, "could not be written (" + errorText(errno) + ")");
        if (n == 0) break;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = write(out.get(), buffer.data() + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) throw Failure(asked, "could not be written (" + errorText(w < 0 ? errno : ENOSPC) + ")");
            done += w;
        }
    }
    if (close(out.release()) != 0) throw Failure(asked, "could not be written (" + errorText(errno) + ")");
}

template <typename Step>
void sayingOf(const std::string& asked, Step step) {
    try {
        step();
    } catch (const Failure& failure) {
        // Said of the file the user named, not of the temporary one.
        throw Failure(asked, failure.reason());
    }
}

}  // namespace

void writeWholeFile(const std::string& path, const std::function<void(const std::string&)>& write,
                    const std::function<void(const std::string&)>& check) {
    const OutputName target = resolveOutput(path);
    if (target.exists && S_ISDIR(target.info.st_mode)) throw Failure(path, "is a directory");
    if (target.exists && !S_ISREG(target.info.st_mode)) {
        TemporaryFolder temporary(path);
        sayingOf(path, [&] {
            write(temporary.file());
            if (check) check(temporary.file());
        });
        copyInto(path, target.path, temporary.file());
        return;
    }
    const std::string folder = folderOf(target.path);
    struct stat folderInfo;
    if (stat(folder.c_str(), &folderInfo) == 0 && !permitsWriting(folder, folderInfo, true)) {
        throw Failure(path, "its folder " + folder + " is read-only (Permission denied)");
    }
    if (target.exists && !permitsWriting(target.path, target.info, false)) {
        throw Failure(path, "is read-only (Permission denied); it is left as it is");
    }
    TemporaryFile temporary(path, folder);
    sayingOf(path, [&] {
        write(temporary.name());
        if (check) check(temporary.name());
        if (target.exists) temporary.takeOwnerAndMode(target.info);
    });
    temporary.renameTo(path, target.path);
}

void writeWholeText(const std::string& path, const std::string& text) {
    writeWholeFile(path, [&text](const std::string& temporary) {
        FILE* f = fopen(temporary.c_str(), "wb");
        if (f == nullptr) throw Failure(strerror(errno));
        const bool written = fwrite(text.data(), 1, text.size(), f) == text.size();
        if (fclose(f) != 0 || !written) throw Failure(std::string("could not be written (") + strerror(errno) + ")");
    });
}

void refuseOutputsOverInputs(const std::vector<std::pair<std::string, std::string>>& outputs,
                             const std::vector<std::string>& inputs) {
    // An output is known by its file where one stands, else by where it would be made.
    struct Known {
        std::string flag, name;
        OutputName target;
    };
    std::vector<Known> known;
    for (const auto& output : outputs) {
        if (output.second.empty()) continue;
        OutputName target;
        try {
            target = resolveOutput(output.second);
        } catch (const Failure&) {
            continue;  // said when it is written
        }
        if (target.exists && S_ISREG(target.info.st_mode)) {
            for (const std::string& input : inputs) {
                struct stat info;
                if (stat(input.c_str(), &info) == 0 && info.st_dev == target.info.st_dev &&
                    info.st_ino == target.info.st_ino) {
                    throw UsageError(output.first + " " + output.second + " is the input " + input +
                                     "; it would be replaced");
                }
            }
        }
        for (const Known& other : known) {
            const bool same = target.exists && other.target.exists
                                  ? target.info.st_dev == other.target.info.st_dev &&
                                        target.info.st_ino == other.target.info.st_ino &&
                                        S_ISREG(target.info.st_mode)
                                  : !target.exists && !other.target.exists &&
                                        std::filesystem::absolute(target.path).lexically_normal() ==
                                            std::filesystem::absolute(other.target.path).lexically_normal();
            if (same) {
                throw UsageError(other.flag + " " + other.name + " and " + output.first + " " + output.second +
                                 " are the same file; give each output a name of its own");
            }
        }
        known.push_back(Known{output.first, output.second, target});
    }
}

}  // namespace pixpower
