/*
 * Checks how measurements become the parameter record that the estimator reads. setPixPowerParams
 * stores its result in process-wide state and currentPixPowerParams reads it back, so what one
 * call leaves behind can show in the next; tests that depend on this first put a known calibration
 * in force. derivePixPowerParams is also called directly, with the previous record as an argument
 * and a choice structure that tells which defaults were taken. Other tests follow the record into
 * the log lines and into estimatePixPower.
 */
#include "model/pix_power_params.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "model/power_estimator.h"
#include "tests/support/guarded_pixels.h"
#include "tests/support/params_expectations.h"
#include "tests/support/log_capture.h"

namespace zelolun {
namespace {

using testing::LogCapture;
using testing::LogLine;
using testing::expectCoefficients;

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Puts the reference coefficients in force while a test varies samples and self. The expected
// values fit mix = red + green + blue - white - 2 × black = 750 - 500 - 80 = 170 and r = 6 × (red
// - black) + mix = 960 + 170 = 1130; g and b have the same form.
void setCalibrationExample(int32_t samples = 800, double self = 39.0) {
    setPixPowerParams(samples, self, 500, 40, 200, 220, 330);
}

TEST(PixPowerParams, DerivesCoefficientsFromMeasurements) {
    setCalibrationExample(64, 12.5);
    const PixPowerParams p = currentPixPowerParams();
    EXPECT_EQ(p.sampling, 64);
    EXPECT_EQ(p.self, 12.5);
    // The helper takes mix first, then r, g and b, whereas the record holds mix last.
    expectCoefficients(p, 170, 1130, 1250, 1910);
}

TEST(PixPowerParams, ReplacesUnusableSamplesAndSelf) {
    struct Case {
        int32_t samples;
        double self;
        int32_t sampling;
        double selfInForce;
    };
    // Samples and self are judged separately: a count of zero or less becomes 800, and a self that
    // is not finite and positive becomes 39. A tiny value such as 1e-300 still counts as positive
    // and stays.
    const Case cases[] = {
        {0, 0.0, 800, 39.0},  {-5, -1.0, 800, 39.0},  {1, 0.5, 1, 0.5},
        {1, kNaN, 1, 39.0},   {2, kInf, 2, 39.0},     {3, -kInf, 3, 39.0},
        {std::numeric_limits<int32_t>::min(), 1e-300, 800, 1e-300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "samples " << c.samples << " self " << c.self);
        setCalibrationExample(c.samples, c.self);
        const PixPowerParams p = currentPixPowerParams();
        EXPECT_EQ(p.sampling, c.sampling);
        EXPECT_EQ(p.self, c.selfInForce);
    }
}

// The colours add up to 580 and so do white plus twice black, which makes mix exactly 0. The
// earlier coefficients are not kept, because all five measurements qualify on their own.
TEST(PixPowerParams, ZeroMixGivesDefaultsEvenWithPositiveColours) {
    setCalibrationExample();
    setPixPowerParams(800, 39, 500, 40, 160, 200, 220);  // mix 0, r, g, b positive
    expectCoefficients(currentPixPowerParams(), 116, 845, 905, 1715);
}

// A measurement that does not qualify leaves the coefficients in force, while sampling
// and self always take the new call's values.
TEST(PixPowerParams, UnusableMeasurementKeepsCoefficientsInForce) {
    const double unusable[] = {0.0, -3.0, kNaN, kInf, -kInf};
    for (int position = 0; position < 5; ++position) {
        for (double bad : unusable) {
            SCOPED_TRACE(::testing::Message() << "measurement " << position << " = " << bad);
            // Restoring the reference in each round makes the coefficients that should survive
            // known and keeps the rounds independent.
            setCalibrationExample();
            double m[5] = {500, 40, 200, 220, 330};
            m[position] = bad;
            setPixPowerParams(7, 2.0, m[0], m[1], m[2], m[3], m[4]);
            const PixPowerParams p = currentPixPowerParams();
            EXPECT_EQ(p.sampling, 7);
            EXPECT_EQ(p.self, 2.0);
            expectCoefficients(p, 170, 1130, 1250, 1910);
        }
    }
}

// Measurements so large that the derived coefficients, or an estimate made with them,
// would not be finite: the defaults apply and every estimate stays a number.
TEST(PixPowerParams, OverflowingCoefficientsGiveDefaults) {
    const double huge = std::numeric_limits<double>::max();
    struct Case {
        double self, white, black, red, green, blue;
    };
    // Each measurement here is finite and positive, so none is turned away on its own. In the
    // second row r comes to about 6e306 + 1e306 = 7e306, still finite, but weighting it by 255²
    // would pass the double range of about 1.8e308. In the last row self is the largest double,
    // and adding a few hundred rounds back to it.
    const Case cases[] = {
        {39, 1, 1, huge, huge, 1},     // mix overflows to infinity
        {39, 1, 1, 1e306, 1, 1},       // finite coefficients, overflowing estimate
        {39, huge, 1e300, 1e300, 1e300, 1},
        {huge, 500, 40, 200, 220, 330},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "red " << c.red << " self " << c.self);
        setPixPowerParams(800, c.self, c.white, c.black, c.red, c.green, c.blue);
        const PixPowerParams p = currentPixPowerParams();
        testing::GuardedPixels white(64, 64, 4);
        white.fill(testing::Rgb(255, 255, 255).bytes);
        EXPECT_TRUE(std::isfinite(estimatePixPower(white.image(), 255, p)));
        EXPECT_GT(p.mix, 0);
        EXPECT_TRUE(std::isfinite(p.r) && std::isfinite(p.g) && std::isfinite(p.b) &&
                    std::isfinite(p.mix));
    }
    // A failed derivation gives the defaults, not the coefficients in force before the call.
    setPixPowerParams(800, 39, 1, 1, 1e306, 1, 1);
    expectCoefficients(currentPixPowerParams(), 116, 845, 905, 1715);
}

// What the derivation decided, as callers that report it see it, and the record it gives
// is the one it gives without being asked.
TEST(PixPowerParams, DerivationReportsItsChoices) {
    const PixPowerParams none = {};
    const PixPowerParams earlier = {800, 39, 1130, 1250, 1910, 170};
    struct Case {
        const char* name;
        PixPowerParams previous;
        int32_t samples;
        double self, white, black, red, green, blue;
        bool samplingDefault, selfDefault, measurementsUsed;
        PixPowerCoefficientFault fault;
    };
    // measurementsUsed tells only whether the five numbers qualified; it stays true when the
    // coefficients made from them are rejected. The below-black rows keep mix positive, 10 + 900 +
    // 900 - 500 - 2 × 400 = 510, so the fault names the colour: 6 × (10 - 400) + 510 = -1830. An
    // infinite mix is reported as a mix fault too.
    const Case cases[] = {
        {"calibration example", none, 800, 39, 500, 40, 200, 220, 330, false, false, true, kCoefficientsUsable},
        {"derives the defaults", none, 800, 39, 443.5, 40, 161.5, 171.5, 306.5, false, false, true,
         kCoefficientsUsable},
        {"no measurements, fresh", none, 0, 0, 0, 0, 0, 0, 0, true, true, false, kMixNotPositive},
        {"no measurements, earlier kept", earlier, 5, kNaN, 0, 0, 0, 0, 0, false, true, false,
         kCoefficientsUsable},
        {"mix zero", none, 800, 39, 500, 40, 160, 200, 220, false, false, true, kMixNotPositive},
        {"red below black", none, 800, 39, 500, 400, 10, 900, 900, false, false, true, kRedNotPositive},
        {"green below black", none, 800, 39, 500, 400, 900, 10, 900, false, false, true, kGreenNotPositive},
        {"blue below black", none, 800, 39, 500, 400, 900, 900, 10, false, false, true, kBlueNotPositive},
        {"overflowing estimate", none, 800, 39, 1, 1, 1e306, 1, 1, false, false, true, kEstimateUnbounded},
        {"infinite mix", none, 800, 39, 1, 1, 1e308, 1e308, 1, false, false, true, kMixNotPositive},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PixPowerParamsChoice choice;
        const PixPowerParams p = derivePixPowerParams(c.previous, c.samples, c.self, c.white, c.black,
                                                      c.red, c.green, c.blue, &choice);
        EXPECT_EQ(choice.samplingDefault, c.samplingDefault);
        EXPECT_EQ(choice.selfDefault, c.selfDefault);
        EXPECT_EQ(choice.measurementsUsed, c.measurementsUsed);
        EXPECT_EQ(choice.fault, c.fault);
        const PixPowerParams unasked = derivePixPowerParams(c.previous, c.samples, c.self, c.white,
                                                            c.black, c.red, c.green, c.blue);
        EXPECT_EQ(memcmp(&p, &unasked, sizeof(p)), 0);
        if (c.fault != kCoefficientsUsable) expectCoefficients(p, 116, 845, 905, 1715);
    }
}

TEST(PixPowerParams, LogsWhatWasReceivedAndWhatIsInForce) {
    setCalibrationExample();
    // Starting the capture after the reference call keeps that call's own lines out of the
    // comparison.
    LogCapture log;
    setPixPowerParams(-5, 0.0, 500, 0, 200, 220, 330);
    const std::vector<LogLine> expected = {
        {3, "ExtBatteryStats",
         "samples[-5],self[0.000000],white[500.000000],black[0.000000],red[200.000000],"
         "green[220.000000],blue[330.000000]\n"},
        {3, "ExtBatteryStats",
         "sampling[800],self[39.000000],r[1130.000000],g[1250.000000],b[1910.000000],"
         "mix[170.000000]\n"},
    };
    EXPECT_EQ(log.lines(), expected);
}

TEST(PixPowerParams, LogShowsDefaultsInForceAndNonNumbersAsReceived) {
    LogCapture log;
    setPixPowerParams(1, kNaN, 500, 40, 160, 200, kInf);
    setPixPowerParams(1, 1.0, 500, 40, 160, 200, 220);
    const std::vector<LogLine> lines = log.lines();
    // Each call logs two lines, the arguments as received and then the record in force, so index 0
    // belongs to the first call and index 3 to the second.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].text,
              "samples[1],self[nan],white[500.000000],black[40.000000],red[160.000000],"
              "green[200.000000],blue[inf]\n");
    EXPECT_EQ(lines[3].text,
              "sampling[1],self[1.000000],r[845.000000],g[905.000000],b[1715.000000],"
              "mix[116.000000]\n");
}

// With derived coefficients the model reproduces its calibration at full backlight.
TEST(PixPowerParams, EstimatorReproducesTheCalibration) {
    // Mix is 775 - 610 - 70 = 95 here, so the defaults do not come into play.
    setPixPowerParams(800, 25, 610, 35, 215, 260, 300);
    const PixPowerParams p = currentPixPowerParams();
    struct Case {
        testing::Rgb colour;
        double measured;
    };
    const Case cases[] = {{{255, 255, 255}, 610}, {{255, 0, 0}, 215}, {{0, 255, 0}, 260},
                          {{0, 0, 255}, 300},     {{0, 0, 0}, 35}};
    for (const Case& c : cases) {
        testing::GuardedPixels screen(720, 1280, 4);
        screen.fill(c.colour.bytes);
        // Self takes the place of the black measurement: white gives 25 + (610 - 35) = 600 and
        // black gives 25. The tolerance allows for rounding.
        EXPECT_NEAR(estimatePixPower(screen.image(), 255, p), 25 + (c.measured - 35), 1e-9);
    }
}

}  // namespace
}  // namespace zelolun
