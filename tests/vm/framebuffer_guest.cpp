// Runs inside a virtual machine whose /dev/graphics/fb0 is the kernel's own framebuffer
// device. Writes known screens through the device, queries the library, and checks the
// estimate against the same estimate computed from the bytes read back, and against the
// known values of the uniform screens (in the driver's byte order). Prints one verdict
// line, "zelolun-vm: PASS ..." or "zelolun-vm: FAIL ...", that the host reads off the
// serial console.
#include <dirent.h>
#include <fcntl.h>
#include <linux/fb.h>
#include <standin/log_capture.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "model/pix_power_params.h"
#include "query/pix_power_query.h"
#include "model/power_estimator.h"

namespace {

int gChecks = 0;
int gFailures = 0;

void check(bool ok, const std::string& what) {
    ++gChecks;
    if (!ok) {
        ++gFailures;
        printf("zelolun-vm: check failed: %s\n", what.c_str());
    }
}

std::string number(double v) {
    char buf[40];
    snprintf(buf, sizeof(buf), "%.17g", v);
    return buf;
}

int countEntries(const char* dir) {
    DIR* d = opendir(dir);
    if (d == nullptr) return -1;
    int n = 0;
    while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
    closedir(d);
    return n - 1;  // the directory's own descriptor
}

int countMappings() {
    FILE* f = fopen("/proc/self/maps", "r");
    if (f == nullptr) return -1;
    int n = 0;
    for (int c; (c = fgetc(f)) != EOF;) n += c == '\n';
    fclose(f);
    return n;
}

struct Colour {
    uint8_t r, g, b;
};

uint32_t encode(const fb_var_screeninfo& v, Colour c) {
    auto field = [](uint8_t value, const fb_bitfield& f) -> uint32_t {
        return f.length == 0 ? 0 : (static_cast<uint32_t>(value) >> (8 - f.length)) << f.offset;
    };
    return field(c.r, v.red) | field(c.g, v.green) | field(c.b, v.blue);
}

// The known estimates of uniform screens under the calibration example at level 255,
// keyed by the colour the library sees in bytes 0, 1 and 2.
bool knownEstimate(Colour seen, double* value) {
    struct Known {
        Colour seen;
        double estimate;
    };
    static const Known kKnown[] = {
        {{255, 255, 255}, 499.0}, {{0, 0, 0}, 39.0},     {{255, 0, 0}, 199.0},
        {{0, 255, 0}, 219.0},     {{0, 0, 255}, 329.0},  {{128, 128, 128}, 154.9037293348712},
    };
    for (const Known& k : kKnown) {
        if (k.seen.r == seen.r && k.seen.g == seen.g && k.seen.b == seen.b) {
            *value = k.estimate;
            return true;
        }
    }
    return false;
}

class Screen {
public:
    Screen(int fd, const fb_var_screeninfo& v, const fb_fix_screeninfo& f)
        : fd_(fd), v_(v), f_(f), bytes_(v.bits_per_pixel / 8) {}

    // Writes the visible screen through the device, row by row at the driver's line
    // length; `colourAt` gives each pixel's colour.
    template <typename ColourAt>
    bool write(ColourAt colourAt) {
        std::vector<uint8_t> row(f_.line_length);
        const off_t visible = static_cast<off_t>(v_.yoffset) * f_.line_length + v_.xoffset * bytes_;
        for (uint32_t y = 0; y < v_.yres; ++y) {
            for (uint32_t x = 0; x < v_.xres; ++x) {
                const uint32_t pixel = encode(v_, colourAt(size_t{y} * v_.xres + x));
                memcpy(&row[size_t{x} * bytes_], &pixel, bytes_);  // little-endian device
            }
            if (pwrite(fd_, row.data(), row.size(), visible + static_cast<off_t>(y) * f_.line_length) !=
                static_cast<ssize_t>(row.size())) {
                return false;
            }
        }
        return true;
    }

    // What the library will read: width × height packed pixels from the panned offset.
    std::vector<uint8_t> readBack() {
        std::vector<uint8_t> bytes(size_t{v_.xres} * v_.yres * bytes_);
        const off_t offset =
            static_cast<off_t>(bytes_) * (v_.xoffset + static_cast<off_t>(v_.xres) * v_.yoffset);
        const ssize_t n = pread(fd_, bytes.data(), bytes.size(), offset);
        if (n != static_cast<ssize_t>(bytes.size())) bytes.clear();
        return bytes;
    }

    Colour seenAs(Colour written) const {
        const uint32_t pixel = encode(v_, written);
        uint8_t b[4];
        memcpy(b, &pixel, 4);
        return Colour{b[0], b[1], b[2]};
    }

    uint32_t bytesPerPixel() const { return bytes_; }

private:
    int fd_;
    fb_var_screeninfo v_;
    fb_fix_screeninfo f_;
    uint32_t bytes_;
};

// One query on what is on the screen now: nothing left open or mapped, and the estimate
// equal to the library's estimator on the bytes read back from the device.
double queryAndCompare(Screen& screen, const fb_var_screeninfo& v, const std::string& name) {
    const int fds = countEntries("/proc/self/fd");
    const int maps = countMappings();
    const double got = zelolun::getPixPower();
    check(countEntries("/proc/self/fd") == fds, name + ": descriptors left open");
    check(countMappings() == maps, name + ": mappings left");
    const std::vector<uint8_t> bytes = screen.readBack();
    check(!bytes.empty(), name + ": read back");
    if (!bytes.empty()) {
        const zelolun::PixelImage image = {bytes.data(), v.xres, v.yres, screen.bytesPerPixel()};
        const double fromMemory =
            zelolun::estimatePixPower(image, 255, zelolun::currentPixPowerParams());
        check(got == fromMemory, name + ": query " + number(got) + " vs same bytes in memory " +
                                     number(fromMemory));
    }
    return got;
}

}  // namespace

int main(int argc, char** argv) {
    const bool wrongExpectation = argc > 1 && strcmp(argv[1], "--wrong-expectation") == 0;
    setvbuf(stdout, nullptr, _IONBF, 0);
    standin_log_set_stderr(0);

    const int fd = open("/dev/graphics/fb0", O_RDWR | O_CLOEXEC);
    fb_var_screeninfo v;
    fb_fix_screeninfo f;
    if (fd < 0 || ioctl(fd, FBIOGET_VSCREENINFO, &v) != 0 || ioctl(fd, FBIOGET_FSCREENINFO, &f) != 0) {
        printf("zelolun-vm: FAIL no framebuffer at /dev/graphics/fb0\n");
        return 1;
    }
    printf("zelolun-vm: %ux%u, %u bits, line %u, offset %u+%u, red %u/%u green %u/%u blue %u/%u\n",
           v.xres, v.yres, v.bits_per_pixel, f.line_length, v.xoffset, v.yoffset, v.red.offset,
           v.red.length, v.green.offset, v.green.length, v.blue.offset, v.blue.length);
    if (v.bits_per_pixel != 24 && v.bits_per_pixel != 32) {
        printf("zelolun-vm: FAIL unexpected depth %u\n", v.bits_per_pixel);
        return 1;
    }

    FILE* backlight = fopen("/sys/class/leds/lcd-backlight/brightness", "w");
    check(backlight != nullptr && fputs("255\n", backlight) >= 0 && fclose(backlight) == 0,
          "backlight file written");
    zelolun::setPixPowerParams(800, 39, 500, 40, 200, 220, 330);

    Screen screen(fd, v, f);
    const struct {
        const char* name;
        Colour colour;
    } uniform[] = {{"white", {255, 255, 255}}, {"black", {0, 0, 0}},     {"red", {255, 0, 0}},
                   {"green", {0, 255, 0}},     {"blue", {0, 0, 255}},    {"grey 128", {128, 128, 128}}};
    for (const auto& u : uniform) {
        check(screen.write([&](size_t) { return u.colour; }), std::string(u.name) + ": written");
        const double got = queryAndCompare(screen, v, u.name);
        double expected = 0;
        check(knownEstimate(screen.seenAs(u.colour), &expected), std::string(u.name) + ": known");
        if (wrongExpectation) expected += 1;
        check(got == expected, std::string(u.name) + ": " + number(got) + ", expected " + number(expected));
        printf("zelolun-vm: %s screen gives %s\n", u.name, number(got).c_str());
    }

    // White exactly at the sampled pixels, black elsewhere: reads as all white.
    const zelolun::SamplePattern pattern = zelolun::pixPowerSamplePattern(uint64_t{v.xres} * v.yres, 800);
    std::vector<bool> sampled(size_t{v.xres} * v.yres, false);
    for (uint32_t k = 0; k < pattern.count; ++k) sampled[pattern.first + size_t{k} * pattern.step] = true;
    check(screen.write([&](size_t i) { return sampled[i] ? Colour{255, 255, 255} : Colour{0, 0, 0}; }),
          "sample pattern: written");
    const double got = queryAndCompare(screen, v, "sample pattern");
    const double expected = wrongExpectation ? 500.0 : 499.0;
    check(got == expected, "sample pattern: " + number(got) + ", expected " + number(expected));

    close(fd);
    printf("zelolun-vm: %s %d checks, %d failed\n", gFailures == 0 ? "PASS" : "FAIL", gChecks, gFailures);
    return gFailures == 0 ? 0 : 1;
}
