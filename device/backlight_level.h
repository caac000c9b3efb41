#ifndef ZELOLUN_DEVICE_BACKLIGHT_LEVEL_H
#define ZELOLUN_DEVICE_BACKLIGHT_LEVEL_H

#include <stdint.h>

namespace zelolun {

// The LCD backlight level from sysfs, 0 to 255: the low 8 bits of the number in the
// first four bytes of the file. 20 when the file cannot be opened or read.
uint8_t readBacklightLevel();

}  // namespace zelolun

#endif
