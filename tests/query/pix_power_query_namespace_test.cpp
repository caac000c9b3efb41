// The fixed device paths for real: a child process in a private mount namespace gets a
// backlight file at the sysfs path and a regular file at the framebuffer path (which
// fails the framebuffer ioctl, as a file that is not a framebuffer must). Needs root.
#include <standin/display_controls.h>

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "model/pix_power_params.h"
#include "query/pix_power_query.h"
#include "tests/support/fake_devices.h"
#include "tests/support/log_capture.h"
#include "tests/support/skip_unless_ci.h"

namespace zelolun {
namespace {

const int kSkipped = 77;
const int kNoPrivateMounts = 78;  // "/" is no mount point (a plain chroot)

bool writeText(const char* path, const char* text) {
    FILE* f = fopen(path, "w");
    if (f == nullptr) return false;
    fputs(text, f);
    return fclose(f) == 0;
}

bool makeDevices() {
    return mount("tmpfs", "/sys/class", "tmpfs", 0, "mode=755") == 0 &&
           mkdir("/sys/class/leds", 0755) == 0 &&
           mkdir("/sys/class/leds/lcd-backlight", 0755) == 0 &&
           writeText("/sys/class/leds/lcd-backlight/brightness", "255\n") &&
           mount("tmpfs", "/dev", "tmpfs", 0, "mode=755") == 0 &&
           mkdir("/dev/graphics", 0755) == 0 &&
           writeText("/dev/graphics/fb0", "not a framebuffer, only a file\n");
}

int childChecks() {
    if (unshare(CLONE_NEWNS) != 0) return kSkipped;
    // Type and source are ignored for a propagation change; named, not null, for valgrind.
    if (mount("none", "/", "none", MS_REC | MS_PRIVATE, nullptr) != 0) return kNoPrivateMounts;
    if (!makeDevices()) {
        perror("setting up the private mounts");
        return 2;
    }
    testing::LogCapture quiet;
    setPixPowerParams(800, 39, 500, 40, 200, 220, 330);
    const int descriptorsBefore = testing::openDescriptorCount();
    int failures = 0;

    std::vector<uint8_t> white(1080 * 2340 * 4, 0xff);
    standin_display_present(1080, 2340, white.data());
    const double full = getPixPower();
    if (full != 499.0) {
        fprintf(stderr, "white screen at the sysfs level 255: %.17g, not 499\n", full);
        ++failures;
    }
    standin_display_remove();
    const double fallback = getPixPower();
    if (fallback != 39.0) {
        fprintf(stderr, "regular file as framebuffer: %.17g, not the base power 39\n", fallback);
        ++failures;
    }
    if (testing::openDescriptorCount() != descriptorsBefore) {
        fprintf(stderr, "descriptors left open\n");
        ++failures;
    }
    return failures == 0 ? 0 : 1;
}

TEST(PixPowerQueryAtTheDevicePaths, ReadsTheRealFiles) {
    fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(childChecks());
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "child ended by signal " << WTERMSIG(status);
    if (WEXITSTATUS(status) == kSkipped) GTEST_SKIP() << "no private mount namespace (needs root)";
    if (WEXITSTATUS(status) == kNoPrivateMounts) {
        ZELOLUN_SKIP_UNLESS_CI("no private mounts: / is not a mount point here (a plain chroot)");
    }
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace zelolun
