#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tools/pixpower/base/text_format.h"

namespace pixpower {
namespace {

// Numbers for people keep their significant digits whatever their unit: a calibration in
// watts reads as well as one in milliwatts, and no value makes a cell run wide.
TEST(TextFormat, PeopleSeeSignificantDigits) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {442.5, "442.5"},      {39.0, "39.00"},        {0.5916, "0.5916"},    {0.04964, "0.04964"},
        {2407.5, "2408"},      {9999.6, "10000"},      {123456.7, "123457"},  {1e308, "1.000e+308"},
        {-48.34, "-48.34"},    {0.00001234, "1.234e-05"}, {0.0, "0"},
        {std::numeric_limits<double>::quiet_NaN(), "-"},
        {std::numeric_limits<double>::infinity(), "inf"},
    };
    for (const auto& c : cases) EXPECT_EQ(significant(c.value), c.text) << c.value;
    EXPECT_EQ(parameterText(0.8590000000000001), "0.859");
    EXPECT_EQ(parameterText(845), "845");
    EXPECT_EQ(parameterText(1e308), "1e+308");
    // Exact text for csv and json reads back as the same double.
    EXPECT_EQ(exactDouble(0.8590000000000001), "0.8590000000000001");
}

TEST(TextFormat, Ordinals) {
    const struct {
        long n;
        const char* text;
    } cases[] = {{1, "1st"}, {2, "2nd"}, {3, "3rd"}, {4, "4th"}, {10, "10th"}, {11, "11th"},
                 {12, "12th"}, {13, "13th"}, {21, "21st"}, {22, "22nd"}, {101, "101st"}, {111, "111th"}};
    for (const auto& c : cases) EXPECT_EQ(ordinal(c.n), c.text);
}

}  // namespace
}  // namespace pixpower
