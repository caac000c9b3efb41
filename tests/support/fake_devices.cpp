/*
 * Redirects six system calls to static functions that find the live instance through one global
 * pointer, then mostly forward to the real calls on files in a temporary directory. Opening a
 * known path registers the descriptor under a short name, which later calls use to label events
 * and to recognise the framebuffer. One mutex guards the names, events and screen information,
 * while atomics hold the live counts. Just one instance may exist at a time, and it must outlive
 * the code that calls through the table.
 */
#include "tests/support/fake_devices.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "device/sys_calls.h"

namespace zelolun::testing {
namespace {

std::atomic<FakeDevices*> gCurrent{nullptr};

// Replaces any earlier contents. Size 0 leaves an empty file without touching data, and fclose
// runs even after a short write because its flush can fail too.
bool writeFile(const std::string& path, const void* data, size_t size) {
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = size == 0 || fwrite(data, 1, size, f) == size;
    return fclose(f) == 0 && ok;
}

}  // namespace

FakeDevices::FakeDevices() {
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr ? tmp : "/tmp") + "/zelolun-devices-XXXXXX";
    // mkdtemp rewrites the X's in place, so it needs a writable, null-terminated buffer.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) abort();
    directory_ = buffer.data();
    framebufferFile_ = directory_ + "/fb0";
    backlightFile_ = directory_ + "/brightness";
    // Set before the table is installed, since the redirected calls use this pointer without a
    // null check; the destructor undoes the two in reverse.
    gCurrent.store(this);
    setSysCallsForTesting(&table());
}

FakeDevices::~FakeDevices() {
    setSysCallsForTesting(nullptr);
    gCurrent.store(nullptr);
    unlink(framebufferFile_.c_str());
    unlink(backlightFile_.c_str());
    // rmdir removes only an empty directory, so both files go first; unlinking one that was never
    // created fails harmlessly.
    rmdir(directory_.c_str());
}

void FakeDevices::setFramebuffer(const fb_var_screeninfo& info, const std::vector<uint8_t>& memory) {
    std::lock_guard<std::mutex> lock(lock_);
    info_ = info;
    if (!writeFile(framebufferFile_, memory.data(), memory.size())) abort();
}

// Only the name goes: open descriptors and mappings stay valid, while later opens fail with
// ENOENT.
void FakeDevices::removeFramebuffer() { unlink(framebufferFile_.c_str()); }

void FakeDevices::setBacklight(const std::string& text) {
    if (!writeFile(backlightFile_, text.data(), text.size())) abort();
}

void FakeDevices::removeBacklight() { unlink(backlightFile_.c_str()); }

std::vector<std::string> FakeDevices::events() const {
    std::lock_guard<std::mutex> lock(lock_);
    return events_;
}

void FakeDevices::clearEvents() {
    std::lock_guard<std::mutex> lock(lock_);
    events_.clear();
}

std::optional<FakeDevices::MmapCall> FakeDevices::lastMmap() const {
    std::lock_guard<std::mutex> lock(lock_);
    return lastMmap_;
}

FakeDevices* FakeDevices::current() { return gCurrent.load(); }

void FakeDevices::record(const std::string& event) {
    if (!recordEvents.load()) return;
    {
        std::lock_guard<std::mutex> lock(lock_);
        events_.push_back(event);
    }
    // Called after the lock is released, so the callback may use events() or clearEvents(), which
    // would otherwise deadlock. Turning recordEvents off silences the callback too.
    if (onEvent) onEvent(event);
}

std::string FakeDevices::nameOf(int fd) const {
    std::lock_guard<std::mutex> lock(lock_);
    for (const auto& entry : openFds_) {
        if (entry.first == fd) return entry.second;
    }
    return "?";
}

int FakeDevices::open(const char* path, int flags) {
    FakeDevices* self = current();
    std::string name;
    std::string file;
    if (strcmp(path, "/dev/graphics/fb0") == 0) {
        name = "fb0";
        file = self->framebufferFile_;
        // Counts attempts, so an open that then fails is included.
        self->framebufferOpens_.fetch_add(1);
    } else if (strcmp(path, "/sys/class/leds/lcd-backlight/brightness") == 0) {
        name = "brightness";
        file = self->backlightFile_;
    } else {
        errno = ENOENT;
        return -1;
    }
    const int fd = ::open(file.c_str(), flags);
    // The event precedes the bookkeeping: a callback here does not yet see the new descriptor in
    // liveDescriptors().
    self->record("open " + name + (fd < 0 ? " failed" : ""));
    if (fd >= 0) {
        self->liveFds_.fetch_add(1);
        std::lock_guard<std::mutex> lock(self->lock_);
        self->openFds_.emplace_back(fd, name);
    }
    return fd;
}

ssize_t FakeDevices::read(int fd, void* buffer, size_t count) {
    FakeDevices* self = current();
    if (self->failRead.load()) {
        errno = EIO;
        return -1;
    }
    return ::read(fd, buffer, count);
}

int FakeDevices::close(int fd) {
    FakeDevices* self = current();
    // The name must be looked up before the entry is erased below.
    self->record("close " + self->nameOf(fd));
    {
        std::lock_guard<std::mutex> lock(self->lock_);
        for (auto it = self->openFds_.begin(); it != self->openFds_.end(); ++it) {
            if (it->first == fd) {
                // Erased before the real close, after which another thread's open may receive the
                // same number and register it.
                self->openFds_.erase(it);
                break;
            }
        }
    }
    const int result = ::close(fd);
    if (result == 0) self->liveFds_.fetch_sub(1);
    return result;
}

int FakeDevices::ioctl(int fd, unsigned long request, void* argument) {
    FakeDevices* self = current();
    self->record("ioctl");
    // A regular file cannot answer this request, so the reply comes from info_. nameOf takes the
    // lock itself, so it must run before the lock below.
    if (request != FBIOGET_VSCREENINFO || self->nameOf(fd) != "fb0" || self->failIoctl.load()) {
        errno = ENOTTY;
        return -1;
    }
    std::lock_guard<std::mutex> lock(self->lock_);
    memcpy(argument, &self->info_, sizeof(self->info_));
    return 0;
}

void* FakeDevices::mmap(void* address, size_t length, int protection, int flags, int fd, off_t offset) {
    FakeDevices* self = current();
    {
        std::lock_guard<std::mutex> lock(self->lock_);
        // Stored before the outcome is known, so failed requests show in lastMmap() as well.
        self->lastMmap_ = MmapCall{length, protection, flags, static_cast<long>(offset)};
    }
    if (self->failMmap.load()) {
        self->record("mmap failed");
        errno = ENOMEM;
        return MAP_FAILED;
    }
    void* const result = ::mmap(address, length, protection, flags, fd, offset);
    self->record(result == MAP_FAILED ? "mmap failed" : "mmap");
    if (result != MAP_FAILED) self->liveMappings_.fetch_add(1);
    return result;
}

int FakeDevices::munmap(void* address, size_t length) {
    FakeDevices* self = current();
    self->record("munmap");
    const int result = ::munmap(address, length);
    // Counts calls, not bytes, so a mapping must be released whole in one call.
    if (result == 0) self->liveMappings_.fetch_sub(1);
    return result;
}

const SysCalls& FakeDevices::table() {
    // The entries must follow the field order of SysCalls. Being static, the table outlives each
    // instance.
    static const SysCalls calls = {&FakeDevices::open, &FakeDevices::read, &FakeDevices::close,
                                   &FakeDevices::ioctl, &FakeDevices::mmap, &FakeDevices::munmap};
    return calls;
}

fb_var_screeninfo screenInfo(uint32_t width, uint32_t height, uint32_t bitsPerPixel,
                             uint32_t xoffset, uint32_t yoffset) {
    fb_var_screeninfo info{};
    info.xres = width;
    info.yres = height;
    info.xres_virtual = width;
    // Twice the visible height, so yoffset = height selects a second full screen: 1280 rows give
    // 2560 virtual ones.
    info.yres_virtual = height * 2;
    info.xoffset = xoffset;
    info.yoffset = yoffset;
    info.bits_per_pixel = bitsPerPixel;
    return info;
}

int openDescriptorCount() {
    DIR* dir = opendir("/proc/self/fd");
    if (dir == nullptr) return -1;
    int count = 0;
    while (dirent* entry = readdir(dir)) {
        // Skips "." and "..". With descriptors 0, 1 and 2 open, opendir adds a fourth entry and
        // the result is 4 - 1 = 3.
        if (entry->d_name[0] != '.') ++count;
    }
    closedir(dir);
    return count - 1;  // the directory's own descriptor
}

}  // namespace zelolun::testing
