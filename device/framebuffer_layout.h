#ifndef ZELOLUN_DEVICE_FRAMEBUFFER_LAYOUT_H
#define ZELOLUN_DEVICE_FRAMEBUFFER_LAYOUT_H

#include <linux/fb.h>
#include <stddef.h>
#include <stdint.h>

namespace zelolun {

// Where the visible screen lies in a framebuffer mapping.
struct FramebufferLayout {
    uint32_t bytesPerPixel;
    size_t offset;  // of the first visible pixel, from the start of the mapping
    size_t length;  // of the mapping: offset + xres × yres pixels
};

// False when the depth is not 16, 24 or 32 bits, or the geometry needs a mapping that
// 32 bits (or the address space) cannot describe: such a screen is not read at all,
// rather than read through a wrapped, too short mapping.
bool framebufferLayout(const fb_var_screeninfo& info, FramebufferLayout* layout);

}  // namespace zelolun

#endif
