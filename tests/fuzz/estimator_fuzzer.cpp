// The estimator over any geometry and sample count, with a heap buffer of exactly the
// image's size, so AddressSanitizer sees any read outside it.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "model/power_estimator.h"
#include "tests/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zelolun::fuzz::FuzzInput in(data, size);
    const uint32_t width = in.take<uint16_t>() % 768;
    const uint32_t height = in.take<uint16_t>() % 768;
    const uint32_t bytesPerPixel = 2 + in.take<uint8_t>() % 3;
    const int32_t sampling = in.take<int32_t>();
    const uint8_t level = in.take<uint8_t>();

    const size_t bytes = size_t{width} * height * bytesPerPixel;
    uint8_t* pixels = static_cast<uint8_t*>(malloc(bytes == 0 ? 1 : bytes));
    // The rest of the input, repeated over the image.
    memset(pixels, 0x5a, bytes);
    const size_t seed = in.restSize() < bytes ? in.restSize() : bytes;
    memcpy(pixels, in.rest(), seed);
    for (size_t filled = seed; seed > 0 && filled < bytes; filled *= 2) {
        memcpy(pixels + filled, pixels, filled < bytes - filled ? filled : bytes - filled);
    }
    const zelolun::PixelImage image = {pixels, width, height, bytesPerPixel};
    const zelolun::PixPowerParams params = {sampling, 39.0, 1130.0, 1250.0, 1910.0, 170.0};
    const double estimate = zelolun::estimatePixPower(image, level, params);
    free(pixels);
    if (!std::isfinite(estimate)) abort();
    return 0;
}
