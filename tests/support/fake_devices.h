// A seam table over real files: the framebuffer and backlight paths lead to files in a
// private temporary directory, the framebuffer ioctl answers with a screen information of
// the test's choosing, and every call can be made to fail. Descriptors and mappings are
// real (and so show in /proc/self/fd and /proc/self/maps), and are counted.
#pragma once

#include <linux/fb.h>

#include <atomic>
#include <functional>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace zelolun {
struct SysCalls;
}

namespace zelolun::testing {

class FakeDevices {
public:
    FakeDevices();   // installs the seam
    ~FakeDevices();  // restores libc's calls and removes the files
    FakeDevices(const FakeDevices&) = delete;
    FakeDevices& operator=(const FakeDevices&) = delete;

    // Creates the framebuffer device with the given screen information and contents.
    void setFramebuffer(const fb_var_screeninfo& info, const std::vector<uint8_t>& memory);
    void removeFramebuffer();
    // Creates the backlight file with exactly these bytes.
    void setBacklight(const std::string& text);
    void removeBacklight();

    std::atomic<bool> failIoctl{false};
    std::atomic<bool> failMmap{false};
    std::atomic<bool> failRead{false};
    // Keeps an ordered record of the calls (off for soaks and benchmarks).
    std::atomic<bool> recordEvents{true};
    // Called with each recorded event, at the moment it happens.
    std::function<void(const std::string&)> onEvent;

    int liveDescriptors() const { return liveFds_.load(); }
    int liveMappings() const { return liveMappings_.load(); }
    int framebufferOpens() const { return framebufferOpens_.load(); }
    std::vector<std::string> events() const;
    void clearEvents();

    // What the last mmap was asked for.
    struct MmapCall {
        size_t length;
        int protection;
        int flags;
        long offset;
    };
    std::optional<MmapCall> lastMmap() const;

    const std::string& framebufferFile() const { return framebufferFile_; }

private:
    static const SysCalls& table();
    static FakeDevices* current();
    static int open(const char* path, int flags);
    static ssize_t read(int fd, void* buffer, size_t count);
    static int close(int fd);
    static int ioctl(int fd, unsigned long request, void* argument);
    static void* mmap(void* address, size_t length, int protection, int flags, int fd, off_t offset);
    static int munmap(void* address, size_t length);

    void record(const std::string& event);
    std::string nameOf(int fd) const;

    std::string directory_;
    std::string framebufferFile_;
    std::string backlightFile_;

    mutable std::mutex lock_;
    fb_var_screeninfo info_{};
    std::vector<std::pair<int, std::string>> openFds_;
    std::vector<std::string> events_;
    std::optional<MmapCall> lastMmap_;

    std::atomic<int> liveFds_{0};
    std::atomic<int> liveMappings_{0};
    std::atomic<int> framebufferOpens_{0};
};

// 32-bit screen information for a width × height screen.
fb_var_screeninfo screenInfo(uint32_t width, uint32_t height, uint32_t bitsPerPixel = 32,
                             uint32_t xoffset = 0, uint32_t yoffset = 0);

// Descriptors this process holds now, counted in /proc/self/fd.
int openDescriptorCount();

}  // namespace zelolun::testing
