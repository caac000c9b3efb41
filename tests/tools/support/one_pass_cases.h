#pragma once

// What the tests of the one passes from decoded planes share: every matrix and range, and
// the comparison of two measures of a frame.
#include <gtest/gtest.h>

#include "tools/pixpower/estimate/banded_estimate.h"
#include "tools/pixpower/convert/frame_colour.h"

namespace pixpower {

struct Colourings {
    ColourMatrix matrix;
    bool fullRange;
};
inline const Colourings kColourings[] = {{ColourMatrix::Bt601, false}, {ColourMatrix::Bt601, true},
                                         {ColourMatrix::Bt709, false}, {ColourMatrix::Bt709, true},
                                         {ColourMatrix::Bt2020, false}, {ColourMatrix::Bt2020, true}};

inline FrameColour colourOf(const Colourings& c) {
    FrameColour colour;
    colour.matrix = c.matrix;
    colour.fullRange = c.fullRange;
    return colour;
}

inline void expectSameAverages(const BandedEstimator::Averages& a, const BandedEstimator::Averages& b) {
    EXPECT_EQ(a.sampled.red, b.sampled.red);
    EXPECT_EQ(a.sampled.green, b.sampled.green);
    EXPECT_EQ(a.sampled.blue, b.sampled.blue);
    EXPECT_EQ(a.full.red, b.full.red);
    EXPECT_EQ(a.full.green, b.full.green);
    EXPECT_EQ(a.full.blue, b.full.blue);
}

}  // namespace pixpower
