// Runs in a process of its own: the record must be untouched when it starts.
#include "model/pix_power_params.h"

#include <gtest/gtest.h>
#include "tests/support/params_expectations.h"

namespace zelolun {
namespace {

TEST(FreshPixPowerParams, ZeroUntilSetThenDefaultsWhenBlackIsZero) {
    testing::expectRecord(currentPixPowerParams(), PixPowerParams{0, 0.0, 0.0, 0.0, 0.0, 0.0});

    // black 0 does not qualify: the coefficients stay zero, and zero gives the defaults.
    setPixPowerParams(800, 39, 500, 0, 200, 220, 330);
    testing::expectCoefficients(currentPixPowerParams(), 116.0, 845.0, 905.0, 1715.0);
}

}  // namespace
}  // namespace zelolun
