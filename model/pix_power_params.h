#ifndef ZELOLUN_MODEL_PIX_POWER_PARAMS_H
#define ZELOLUN_MODEL_PIX_POWER_PARAMS_H

#include <stdint.h>

namespace zelolun {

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

// The record setPixPowerParams stores when `previous` is in force: the same validation,
// derivation and defaults, without the logging or the shared record.
PixPowerParams derivePixPowerParams(const PixPowerParams& previous, int32_t samples, double self,
                                    double white, double black, double red, double green,
                                    double blue);

// One consistent copy of the process-wide record (all zero until the first set).
PixPowerParams currentPixPowerParams();

}  // namespace zelolun

#endif
