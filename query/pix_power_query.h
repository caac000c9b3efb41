#ifndef ZELOLUN_QUERY_PIX_POWER_QUERY_H
#define ZELOLUN_QUERY_PIX_POWER_QUERY_H

namespace zelolun {

// The display's power now: captures the main display, reads the backlight level and
// estimates with the parameters in force, then gives back everything it acquired.
// Always returns a number; logs nothing.
double getPixPower();

}  // namespace zelolun

#endif
