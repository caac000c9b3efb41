// Runs in a process of its own: the record must be untouched when it starts.
#include "model/pix_power_params.h"

#include <gtest/gtest.h>

namespace zelolun {
namespace {

TEST(FreshPixPowerParams, ZeroUntilSetThenDefaultsWhenBlackIsZero) {
    const PixPowerParams before = currentPixPowerParams();
    EXPECT_EQ(before.sampling, 0);
    EXPECT_EQ(before.self, 0.0);
    EXPECT_EQ(before.r, 0.0);
    EXPECT_EQ(before.g, 0.0);
    EXPECT_EQ(before.b, 0.0);
    EXPECT_EQ(before.mix, 0.0);

    // black 0 does not qualify: the coefficients stay zero, and zero gives the defaults.
    setPixPowerParams(800, 39, 500, 0, 200, 220, 330);
    const PixPowerParams after = currentPixPowerParams();
    EXPECT_EQ(after.mix, 116.0);
    EXPECT_EQ(after.r, 845.0);
    EXPECT_EQ(after.g, 905.0);
    EXPECT_EQ(after.b, 1715.0);
}

}  // namespace
}  // namespace zelolun
