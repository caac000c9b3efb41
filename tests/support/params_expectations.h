// Field-by-field checks of a parameter record: exact, as callers compare doubles.
#pragma once

#include <gtest/gtest.h>

#include "model/pix_power_params.h"

namespace zelolun::testing {

// EXPECT rather than ASSERT lets one run report every differing field. A NaN never equals itself,
// so it fails even against NaN.
inline void expectCoefficients(const PixPowerParams& p, double mix, double r, double g, double b) {
    EXPECT_EQ(p.mix, mix);
    EXPECT_EQ(p.r, r);
    EXPECT_EQ(p.g, g);
    EXPECT_EQ(p.b, b);
}

inline void expectRecord(const PixPowerParams& actual, const PixPowerParams& expected) {
    EXPECT_EQ(actual.sampling, expected.sampling);
    EXPECT_EQ(actual.self, expected.self);
    expectCoefficients(actual, expected.mix, expected.r, expected.g, expected.b);
}

// Returns the verdict without recording a test failure, for use inside a larger condition.
inline bool sameRecord(const PixPowerParams& x, const PixPowerParams& y) {
    return x.sampling == y.sampling && x.self == y.self && x.r == y.r && x.g == y.g &&
           x.b == y.b && x.mix == y.mix;
}

}  // namespace zelolun::testing
