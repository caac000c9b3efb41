// Any seven parameter values, NaN and infinities included: afterwards the record holds
// usable values only, and estimates made with it are finite numbers.
#include <standin/log_capture.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "model/pix_power_params.h"
#include "model/power_estimator.h"
#include "tests/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    standin_log_set_stderr(0);
    zelolun::fuzz::FuzzInput in(data, size);
    const int32_t samples = in.take<int32_t>();
    // A full set of parameters takes 4 + 6 * 8 = 52 bytes of input; values beyond a shorter input
    // are zero.
    double values[6];
    for (double& v : values) v = in.take<double>();
    zelolun::setPixPowerParams(samples, values[0], values[1], values[2], values[3], values[4],
                               values[5]);
    const zelolun::PixPowerParams p = zelolun::currentPixPowerParams();
    // Written as !(x > 0) because comparisons with NaN are false: x <= 0 would let a NaN through.
    // The isfinite test then rules out infinity.
    if (p.sampling < 1 || !(p.self > 0) || !std::isfinite(p.self)) abort();
    for (double c : {p.r, p.g, p.b, p.mix}) {
        if (!(c > 0) || !std::isfinite(c)) abort();
    }

    // White, black, the three primaries and yellow, so channels are tried at zero, alone and
    // together. The fourth byte is padding in a 4-byte pixel.
    static const uint8_t kScreens[][4] = {{255, 255, 255, 0}, {0, 0, 0, 0}, {255, 0, 0, 0},
                                          {0, 255, 0, 0},     {0, 0, 255, 0}, {255, 255, 0, 0}};
    std::vector<uint8_t> pixels(16 * 16 * 4);
    for (const auto& colour : kScreens) {
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = colour[i % 4];
        const zelolun::PixelImage image = {pixels.data(), 16, 16, 4};
        // Includes both ends of the level range, where a division or logarithm would be most
        // likely to leave the finite numbers.
        for (int level : {0, 1, 20, 255}) {
            if (!std::isfinite(zelolun::estimatePixPower(image, static_cast<uint8_t>(level), p))) abort();
        }
    }
    return 0;
}
