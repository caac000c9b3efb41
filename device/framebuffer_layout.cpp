#include "device/framebuffer_layout.h"

namespace zelolun {

bool framebufferLayout(const fb_var_screeninfo& info, FramebufferLayout* layout) {
    uint32_t bytesPerPixel;
    switch (info.bits_per_pixel) {
        case 24: bytesPerPixel = 3; break;
        case 32: bytesPerPixel = 4; break;
        case 16: bytesPerPixel = 2; break;
        default: return false;
    }
    // Products of two 32-bit fields fit 64 bits; anything past 32 bits is refused before
    // it is scaled by the pixel size, so nothing here can wrap.
    const uint64_t pixelsBefore = info.xoffset + static_cast<uint64_t>(info.xres) * info.yoffset;
    const uint64_t screenPixels = static_cast<uint64_t>(info.xres) * info.yres;
    if (pixelsBefore > UINT32_MAX || screenPixels > UINT32_MAX) return false;
    const uint64_t offset = bytesPerPixel * pixelsBefore;
    const uint64_t length = bytesPerPixel * screenPixels + offset;
    if (length == 0 || length > UINT32_MAX || length > SIZE_MAX) return false;
    layout->bytesPerPixel = bytesPerPixel;
    layout->offset = static_cast<size_t>(offset);
    layout->length = static_cast<size_t>(length);
    return true;
}

}  // namespace zelolun
