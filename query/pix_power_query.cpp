/*
 * Runs one estimate from start to finish; the capture is released only after estimatePixPower
 * returns, because the image is merely a view of its pixels.
 */
#include "query/pix_power_query.h"

#include "device/backlight_level.h"
#include "device/screen_capture.h"
#include "model/pix_power_params.h"
#include "model/power_estimator.h"

namespace zelolun {

double getPixPower() {
    ScreenCapture capture;
    const PixelImage image = capture.capture();
    const uint8_t level = readBacklightLevel();
    const double estimate = estimatePixPower(image, level, currentPixPowerParams());
    capture.release();
    return estimate;
}

}  // namespace zelolun
