#define LOG_TAG "ExtBatteryStats"

#include "model/pix_power_params.h"

#include <android/log.h>
#include <math.h>

#include <mutex>

namespace zelolun {
namespace {

const int32_t kDefaultSampling = 800;
const double kDefaultSelf = 39.0;
const double kDefaultMix = 116.0;
const double kDefaultR = 845.0;
const double kDefaultG = 905.0;
const double kDefaultB = 1715.0;

// Zero-initialised static storage: the record is all zero from load, and both objects
// are constant-initialised, so nothing runs before the first call.
PixPowerParams gParams;
std::mutex gParamsLock;

// NaN and infinities never qualify, so every stored value stays finite.
bool isPositiveFinite(double value) {
    return value > 0 && isfinite(value);
}

// Channel averages never exceed 255, so each term of the model is at most its coefficient
// times 255² (765² for mix). With a factor of two kept for rounding, a finite bound here
// means no estimate made with these values can overflow.
bool estimateStaysFinite(const PixPowerParams& p) {
    const double bound = ((p.r + p.g + p.b) * 65025.0 + p.mix * 585225.0) * 2.0 * 255.0;
    return isfinite(bound) && isfinite(p.self + bound / pixPowerDivisor());
}

PixPowerCoefficientFault coefficientFault(const PixPowerParams& p) {
    if (!isPositiveFinite(p.mix)) return kMixNotPositive;
    if (!isPositiveFinite(p.r)) return kRedNotPositive;
    if (!isPositiveFinite(p.g)) return kGreenNotPositive;
    if (!isPositiveFinite(p.b)) return kBlueNotPositive;
    if (!estimateStaysFinite(p)) return kEstimateUnbounded;
    return kCoefficientsUsable;
}

}  // namespace

PixPowerParams derivePixPowerParams(const PixPowerParams& previous, int32_t samples, double self,
                                    double white, double black, double red, double green,
                                    double blue, PixPowerParamsChoice* choice) {
    PixPowerParams p = previous;
    p.sampling = samples > 0 ? samples : kDefaultSampling;
    p.self = isPositiveFinite(self) ? self : kDefaultSelf;
    const bool measurementsUsed = isPositiveFinite(white) && isPositiveFinite(black) &&
                                  isPositiveFinite(red) && isPositiveFinite(green) &&
                                  isPositiveFinite(blue);
    if (measurementsUsed) {
        p.mix = ((red + green) + blue) - white - (black + black);
        p.r = p.mix + (red - black) * 6;
        p.g = p.mix + (green - black) * 6;
        p.b = p.mix + (blue - black) * 6;
    }
    const PixPowerCoefficientFault fault = coefficientFault(p);
    if (choice != 0) {
        choice->samplingDefault = !(samples > 0);
        choice->selfDefault = !isPositiveFinite(self);
        choice->measurementsUsed = measurementsUsed;
        choice->fault = fault;
    }
    if (fault != kCoefficientsUsable) {
        p.mix = kDefaultMix;
        p.r = kDefaultR;
        p.g = kDefaultG;
        p.b = kDefaultB;
    }
    return p;
}

void setPixPowerParams(int32_t samples, double self, double white, double black, double red,
                       double green, double blue) {
    __android_log_print(ANDROID_LOG_DEBUG, LOG_TAG,
                        "samples[%d],self[%f],white[%f],black[%f],red[%f],green[%f],blue[%f]\n",
                        samples, self, white, black, red, green, blue);

    PixPowerParams inForce;
    {
        // Read, derive and store under one lock: concurrent calls never interleave.
        std::lock_guard<std::mutex> lock(gParamsLock);
        gParams = derivePixPowerParams(gParams, samples, self, white, black, red, green, blue);
        inForce = gParams;
    }

    __android_log_print(ANDROID_LOG_DEBUG, LOG_TAG,
                        "sampling[%d],self[%f],r[%f],g[%f],b[%f],mix[%f]\n", inForce.sampling,
                        inForce.self, inForce.r, inForce.g, inForce.b, inForce.mix);
}

PixPowerParams currentPixPowerParams() {
    std::lock_guard<std::mutex> lock(gParamsLock);
    return gParams;
}

}  // namespace zelolun
