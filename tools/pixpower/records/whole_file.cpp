#include "tools/pixpower/records/whole_file.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <linux/openat2.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <random>
#include <vector>

#include "tools/pixpower/base/failure.h"
#include "tools/pixpower/base/file_descriptor.h"
#include "tools/pixpower/base/links.h"
#include "tools/pixpower/base/removal_on_signal.h"

namespace pixpower {
namespace {

std::string errorText(int error) { return strerror(error); }

std::string folderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string baseOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool allDigits(const std::string& text) {
    if (text.empty() || text.size() > 9) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// A name for a descriptor this process already holds. Opening it again would start a new
// file description (at offset 0, or for a file the shell redirected there, renaming over
// it), so the descriptor itself is written.
std::optional<int> descriptorNamed(const std::string& name) {
    if (name == "/dev/stdin") return 0;
    if (name == "/dev/stdout") return 1;
    if (name == "/dev/stderr") return 2;
    const std::string prefixes[] = {"/dev/fd/", "/proc/self/fd/", "/proc/thread-self/fd/",
                                    "/proc/" + std::to_string(getpid()) + "/fd/"};
    for (const std::string& prefix : prefixes) {
        if (name.compare(0, prefix.size(), prefix) == 0 && allDigits(name.substr(prefix.size()))) {
            return std::stoi(name.substr(prefix.size()));
        }
    }
    return std::nullopt;
}

// What an output's name leads to once links are followed.
struct OutputTarget {
    std::string path;     // the name itself, or the name its links lead to
    int descriptor = -1;  // a descriptor of this process's, where the name is one
    bool exists = false;
    struct stat info {};
};

OutputTarget resolveOutput(const std::string& asked) {
    std::string name = asked;
    for (int hops = 0; hops <= 40; ++hops) {
        OutputTarget out;
        if (const std::optional<int> fd = descriptorNamed(name)) {
            out.path = name;
            out.descriptor = *fd;
            return out;
        }
        // The folders on the way by the tool's one rule for links; the name itself is
        // looked at here, so that a name for a descriptor is known as one.
        const size_t slash = name.find_last_of('/');
        if (slash != std::string::npos) {
            const std::string folder = followLinks(asked, name.substr(0, slash == 0 ? 1 : slash));
            name = (folder == "/" ? "" : folder) + "/" + name.substr(slash + 1);
        }
        out.path = name;
        if (lstat(name.c_str(), &out.info) != 0) {
            if (errno == ENOENT) return out;  // made new; a missing folder is said when it is opened
            throw Failure(asked, errorText(errno));
        }
        out.exists = true;
        if (!S_ISLNK(out.info.st_mode)) return out;
        name = throughLink(asked, name);
    }
    throw Failure(asked, errorText(ELOOP));
}

// A folder whose name holds no link, opened so that none swapped in since is followed
// (where the kernel can refuse them: Linux 5.6 and later).
int openFolderWithoutLinks(const std::string& folder) {
#ifdef SYS_openat2
    struct open_how how {};
    how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_NO_SYMLINKS;
    const long fd = syscall(SYS_openat2, AT_FDCWD, folder.c_str(), &how, sizeof(how));
    if (fd >= 0 || (errno != ENOSYS && errno != EPERM)) return static_cast<int>(fd);
#endif
    return open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// Whether this user may write what `info` describes. Root may write anything, so it is
// held to the permission bits as far as "read-only" goes: nothing is written where no one
// may write. Others are asked of the kernel.
bool permitsWriting(const std::string& name, const struct stat& info, bool folder) {
    if (geteuid() == 0) return (info.st_mode & 0222) != 0;
    return access(name.c_str(), folder ? W_OK | X_OK : W_OK) == 0;
}

void refuseUnwritable(const std::string& asked, const std::string& folder, const struct stat& info) {
    if (permitsWriting(folder, info, true)) return;
    if ((info.st_mode & 0222) == 0) throw Failure(asked, "its folder " + folder + " is read-only (Permission denied)");
    throw Failure(asked, "its folder " + folder + " is not writable by this user (Permission denied)");
}

// The folder a regular output is made in, opened, with what the kernel would refuse only
// at the end said now: a folder missing or that this user may not write, another user's
// file in a sticky folder, a file that may not be replaced in an append-only folder.
FileDescriptor openOutputFolder(const std::string& asked, const OutputTarget& target) {
    const std::string folder = folderOf(target.path);
    if (folder[0] != '/') {
        std::vector<char> cwd(PATH_MAX + 1);
        if (getcwd(cwd.data(), cwd.size()) == nullptr && errno == ENOENT) {
            throw Failure(asked, "the working folder no longer exists; name the output by its full path");
        }
    }
    FileDescriptor fd(openFolderWithoutLinks(folder));
    if (fd.get() < 0 && errno == ELOOP) {
        throw Failure(asked, "its folder " + folder + " was replaced by a link while this output was written; it is left as it is");
    }
    if (fd.get() < 0) throw Failure(asked, errorText(errno));
    struct stat info;
    if (fstat(fd.get(), &info) != 0) throw Failure(asked, errorText(errno));
    refuseUnwritable(asked, folder, info);
    if (!target.exists) return fd;
    if ((info.st_mode & S_ISVTX) && geteuid() != 0 && target.info.st_uid != geteuid() && info.st_uid != geteuid()) {
        throw Failure(asked, "belongs to another user, in the sticky folder " + folder +
                                 ", where only its owner may replace it (Operation not permitted)");
    }
    int flags = 0;
    if (ioctl(fd.get(), FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_APPEND_FL)) {
        throw Failure(asked, "its folder " + folder + " is append-only, where no file may be replaced; it is left as it is");
    }
    if (!permitsWriting(target.path, target.info, false)) {
        throw Failure(asked, "is read-only (Permission denied); it is left as it is");
    }
    return fd;
}

// Holds SIGPIPE back on this thread while a pipe or FIFO is written: a reader that goes
// away fails that write (EPIPE) instead of ending the process, and the signal it raised
// is taken back.
class PipeSignalHeld {
public:
    PipeSignalHeld() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_, &before_);
        sigset_t pending;
        sigpending(&pending);
        wasPending_ = sigismember(&pending, SIGPIPE) == 1;
    }
    ~PipeSignalHeld() {
        sigset_t pending;
        if (!wasPending_ && sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1) {
            const struct timespec now {};
            sigtimedwait(&pipe_, nullptr, &now);
        }
        pthread_sigmask(SIG_SETMASK, &before_, nullptr);
    }
    PipeSignalHeld(const PipeSignalHeld&) = delete;
    PipeSignalHeld& operator=(const PipeSignalHeld&) = delete;

private:
    sigset_t pipe_, before_;
    bool wasPending_ = false;
};

void writeAll(const std::string& asked, int fd, const std::string& bytes) {
    const PipeSignalHeld held;
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t w = write(fd, bytes.data() + done, bytes.size() - done);
        if (w < 0 && errno == EINTR) continue;
        if (w < 0 && errno == EPIPE) throw Failure(asked, "could not be written (its reader went away: Broken pipe)");
        if (w <= 0) throw Failure(asked, "could not be written (" + errorText(w < 0 ? errno : ENOSPC) + ")");
        done += static_cast<size_t>(w);
    }
}

// Whether descriptor `fd` is open for writing; the Failure says what it is instead.
void refuseUnwritableDescriptor(const std::string& asked, int fd) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0) throw Failure(asked, "names descriptor " + std::to_string(fd) + ", which is not open (Bad file descriptor)");
    if ((flags & O_ACCMODE) == O_RDONLY) {
        throw Failure(asked, "names descriptor " + std::to_string(fd) + ", which is open for reading only");
    }
}

void refuseUnwritableKind(const std::string& asked, const struct stat& info) {
    if (S_ISDIR(info.st_mode)) throw Failure(asked, "is a directory");
    if (S_ISSOCK(info.st_mode)) throw Failure(asked, "is a socket; an output is a file, a device or a FIFO");
}

// The descriptor this process holds under that name, written where it stands; what the
// program wrote to standard output or error before goes first.
void writeToDescriptor(const std::string& asked, int fd, const std::string& bytes) {
    refuseUnwritableDescriptor(asked, fd);
    std::cout.flush();
    std::cerr.flush();
    fflush(nullptr);
    writeAll(asked, fd, bytes);
}

// A device or a FIFO, opened without creating or following anything and written in place.
void writeInPlace(const std::string& asked, const OutputTarget& target, const std::string& bytes) {
    refuseUnwritableKind(asked, target.info);
    FileDescriptor fd(open(target.path.c_str(), O_WRONLY | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0) throw Failure(asked, errorText(errno));
    struct stat info;
    if (fstat(fd.get(), &info) != 0) throw Failure(asked, errorText(errno));
    if (S_ISREG(info.st_mode)) throw Failure(asked, "was replaced by a file while it was opened; it is left as it is");
    writeAll(asked, fd.get(), bytes);
    if (close(fd.release()) != 0) throw Failure(asked, "could not be written (" + errorText(errno) + ")");
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether `name` in `folder` is, without following a link, the file open at `fd`.
bool standsAt(int folder, const std::string& name, int fd) {
    struct stat open, there;
    return fstat(fd, &open) == 0 && fstatat(folder, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(open, there);
}

std::string randomName() {
    thread_local std::mt19937_64 random{std::random_device{}()};  // each thread's own: no lock
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string name = ".pixpower-";
    for (int i = 0; i < 6; ++i) name += kLetters[random() % 62];
    return name;
}

// The new file an output is made in, in the target's folder: unnamed (O_TMPFILE) where the
// file system has it and /proc can name its descriptor for linkat, else under a short
// hidden name, removed on every path (and on SIGINT, SIGTERM, SIGHUP) unless it took the
// output's name.
class NewFile {
public:
    NewFile(const std::string& asked, int folder, const std::string& folderName)
        : asked_(asked), folder_(folder), folderName_(folderName), fd_(-1) {
        fd_.reset(openat(folder_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
        if (fd_.get() >= 0 && access("/proc/self/fd", X_OK) == 0) return;
        fd_.reset(-1);
        const SignalsHeld held;
        for (int attempt = 0; attempt < 100 && fd_.get() < 0; ++attempt) {
            const std::string name = randomName();
            fd_.reset(openat(folder_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
            if (fd_.get() >= 0) {
                named(name);
            } else if (errno != EEXIST) {
                throw Failure(asked_, errorText(errno));
            }
        }
        if (fd_.get() < 0) throw Failure(asked_, errorText(EEXIST));
    }
    // Removed before it is let go of, so that a signal between the two finds no file.
    ~NewFile() {
        if (!name_.empty()) unlinkat(folder_, name_.c_str(), 0);
        removal_.reset();
    }
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    int fd() const { return fd_.get(); }

    // The owner, then the mode (changing the owner may clear set-id bits); an owner this
    // user may not give away stays its own, and a group it belongs to is kept.
    void takeOwnerAndMode(const struct stat& of) {
        if (fchown(fd(), of.st_uid, of.st_gid) != 0 && fchown(fd(), static_cast<uid_t>(-1), of.st_gid) != 0) {
            // a group this user is not in: the file is this user's own
        }
        if (fchmod(fd(), of.st_mode & 07777) != 0) throw Failure(asked_, errorText(errno));
    }

    // Synced, then given `base` in the folder: linked where nothing stands there, renamed
    // over what does.
    void giveName(const std::string& base, bool replacing) {
        if (fsync(fd()) != 0 && errno != EINVAL) throw Failure(asked_, "could not be written (" + errorText(errno) + ")");
        if (name_.empty()) {
            const std::string self = "/proc/self/fd/" + std::to_string(fd());
            if (!replacing) {
                if (linkat(AT_FDCWD, self.c_str(), folder_, base.c_str(), AT_SYMLINK_FOLLOW) == 0) return;
                if (errno == EEXIST) throw Failure(asked_, "was made by another program while this output was written; it is left as it is");
                throw Failure(asked_, errorText(errno));
            }
            const SignalsHeld held;
            for (int attempt = 0; attempt < 100 && name_.empty(); ++attempt) {
                const std::string name = randomName();
                if (linkat(AT_FDCWD, self.c_str(), folder_, name.c_str(), AT_SYMLINK_FOLLOW) == 0) named(name);
                else if (errno != EEXIST) throw Failure(asked_, errorText(errno));
            }
            if (name_.empty()) throw Failure(asked_, errorText(EEXIST));
        }
        // The name must still be this file's: renaming what another program put there would
        // give the output's name to it.
        if (!standsAt(folder_, name_, fd())) {
            throw Failure(asked_, "its new file was replaced by another program while it was written; it is left as it is");
        }
        if (renameat(folder_, name_.c_str(), folder_, base.c_str()) != 0) {
            const int error = errno;
            if (!standsAt(folder_, name_, fd())) {
                throw Failure(asked_, "its new file was taken away by another program while it was written; it is left as it is");
            }
            throw Failure(asked_, errorText(error));
        }
        name_.clear();
        removal_.reset();
    }

private:
    void named(const std::string& name) {
        name_ = name;
        removal_.reset(new RemovalOnSignal(folderName_ + "/" + name, false));
    }

    std::string asked_;
    int folder_;
    std::string folderName_;
    FileDescriptor fd_;
    std::string name_;  // while the file has a name of its own
    std::unique_ptr<RemovalOnSignal> removal_;
};

void replaceRegular(const std::string& asked, const OutputTarget& target, const std::string& bytes) {
    const std::string base = baseOf(target.path);
    if (base.empty() || base == "." || base == "..") throw Failure(asked, "is a directory");
    const FileDescriptor folder = openOutputFolder(asked, target);
    // What stands at the name now must be what was checked.
    struct stat now;
    const bool exists = fstatat(folder.get(), base.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0;
    if (exists != target.exists || (exists && !sameFile(now, target.info))) {
        throw Failure(asked, "changed while this output was written; it is left as it is");
    }
    NewFile file(asked, folder.get(), folderOf(target.path));
    writeAll(asked, file.fd(), bytes);
    if (exists) file.takeOwnerAndMode(target.info);
    file.giveName(base, exists);
    if (!standsAt(folder.get(), base, file.fd())) {
        throw Failure(asked, "was replaced by another program as it was written; it may not hold this output");
    }
    // The new name is only durable once its folder is; a file system that cannot sync a
    // folder is let be.
    if (fsync(folder.get()) != 0) {
        // EINVAL: nothing to sync on this file system
    }
}

// How an output is known, to tell two names of one file: an existing file by its device
// and inode, a new one by its folder's and its name.
struct OutputKey {
    dev_t device;
    ino_t inode;
    std::string name;
    bool operator==(const OutputKey& o) const { return device == o.device && inode == o.inode && name == o.name; }
};

// Checks what writing `asked` will need, and says how it is known (nothing for what is
// written in place: a device, a FIFO, a descriptor that is no file).
std::optional<OutputKey> checkOutput(const std::string& asked) {
    const OutputTarget target = resolveOutput(asked);
    struct stat info;
    if (target.descriptor >= 0) {
        refuseUnwritableDescriptor(asked, target.descriptor);
        if (fstat(target.descriptor, &info) == 0 && S_ISREG(info.st_mode)) return OutputKey{info.st_dev, info.st_ino, ""};
        return std::nullopt;
    }
    if (target.exists && !S_ISREG(target.info.st_mode)) {
        refuseUnwritableKind(asked, target.info);
        return std::nullopt;
    }
    const FileDescriptor folder = openOutputFolder(asked, target);
    if (target.exists) return OutputKey{target.info.st_dev, target.info.st_ino, ""};
    if (fstat(folder.get(), &info) != 0) throw Failure(asked, errorText(errno));
    return OutputKey{info.st_dev, info.st_ino, baseOf(target.path)};
}

}  // namespace

void refuseUnwritableFolder(const std::string& asked, const std::string& folder) {
    struct stat info;
    if (stat(folder.c_str(), &info) != 0) throw Failure(asked, errorText(errno));
    refuseUnwritable(asked, folder, info);
}

void writeWholeFile(const std::string& path, const std::string& bytes) {
    const OutputTarget target = resolveOutput(path);
    if (target.descriptor >= 0) return writeToDescriptor(path, target.descriptor, bytes);
    if (target.exists && !S_ISREG(target.info.st_mode)) return writeInPlace(path, target, bytes);
    replaceRegular(path, target, bytes);
}

void refuseOutputsOverInputs(const std::vector<std::pair<std::string, std::string>>& outputs,
                             const std::vector<std::string>& inputs) {
    std::vector<std::pair<const std::pair<std::string, std::string>*, OutputKey>> known;
    for (const auto& output : outputs) {
        if (output.second.empty()) continue;
        const std::optional<OutputKey> key = checkOutput(output.second);
        if (!key) continue;
        if (key->name.empty()) {
            for (const std::string& input : inputs) {
                struct stat info;
                if (stat(input.c_str(), &info) == 0 && info.st_dev == key->device && info.st_ino == key->inode) {
                    throw UsageError(output.first + " " + output.second + " is the input " + input +
                                     "; it would be replaced");
                }
            }
        }
        for (const auto& other : known) {
            if (other.second == *key) {
                throw UsageError(other.first->first + " " + other.first->second + " and " + output.first + " " +
                                 output.second + " are the same file; give each output a name of its own");
            }
        }
        known.emplace_back(&output, *key);
    }
}

}  // namespace pixpower
