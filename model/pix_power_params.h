#ifndef ZELOLUN_MODEL_PIX_POWER_PARAMS_H
#define ZELOLUN_MODEL_PIX_POWER_PARAMS_H

#include <stdint.h>

namespace zelolun {

// What the model divides its colour term by (6 × 255³), the backlight level multiplying it.
inline double pixPowerDivisor() { return 99488250.0; }

// The model's parameters; field names are the labels of the parameter log line.
struct PixPowerParams {
    int32_t sampling;  // pixel samples per query
    double self;       // base power, added to every estimate
    double r;
    double g;
    double b;
    double mix;        // applied to the square of the summed channel averages
};

// Logs what was received, validates, derives the colour coefficients from the five
// full-screen measurements, installs defaults where needed, stores the record and logs
// the values in force. Safe to call while queries run on other threads.
void setPixPowerParams(int32_t samples, double self, double white, double black, double red,
                       double green, double blue);

// Why a derived coefficient set is not used: the first rule it breaks.
enum PixPowerCoefficientFault {
    kCoefficientsUsable = 0,
    kMixNotPositive,    // mix = red + green + blue - white - 2 black is not a positive number
    kRedNotPositive,    // r = mix + 6 (red - black) is not a positive number
    kGreenNotPositive,  // g = mix + 6 (green - black)
    kBlueNotPositive,   // b = mix + 6 (blue - black)
    kEstimateUnbounded  // so large that an estimate could overflow
};

// What the derivation made of its arguments, for callers that report it.
struct PixPowerParamsChoice {
    bool samplingDefault;      // samples was not positive: the default count is in force
    bool selfDefault;          // self was not a positive finite number: the default is in force
    bool measurementsUsed;     // all five were positive finite numbers: coefficients derived
    PixPowerCoefficientFault fault;  // not kCoefficientsUsable: the default coefficients replaced
                                     // the derived (or previous) ones, for this reason
};

// The record setPixPowerParams stores when `previous` is in force: the same validation,
// derivation and defaults, without the logging or the shared record. With `choice`, also
// what was decided.
PixPowerParams derivePixPowerParams(const PixPowerParams& previous, int32_t samples, double self,
                                    double white, double black, double red, double green,
                                    double blue, PixPowerParamsChoice* choice = 0);

// One consistent copy of the process-wide record (all zero until the first set).
PixPowerParams currentPixPowerParams();

}  // namespace zelolun

#endif
