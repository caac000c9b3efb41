#include "device/backlight_level.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>

#include "device/sys_calls.h"
#include "device/unique_fd.h"

namespace zelolun {
namespace {

const char kBrightnessPath[] = "/sys/class/leds/lcd-backlight/brightness";
const uint8_t kDefaultLevel = 20;
const size_t kMaxDigits = 4;

}  // namespace

uint8_t readBacklightLevel() {
    UniqueFd fd(sysCalls().open(kBrightnessPath, O_RDONLY | O_CLOEXEC));
    if (!fd.ok()) return kDefaultLevel;

    char text[kMaxDigits + 1];
    ssize_t count;
    do {
        count = sysCalls().read(fd.get(), text, kMaxDigits);
    } while (count < 0 && errno == EINTR);
    if (count < 0) return kDefaultLevel;
    text[count] = '\0';
    // At most four characters: atoi cannot overflow. The level wraps like the 8-bit
    // value the driver's number is truncated to.
    return static_cast<uint8_t>(static_cast<unsigned>(atoi(text)) & 0xffu);
}

}  // namespace zelolun
