#pragma once

#include <string>

namespace pixpower {

// The shortest text that reads back as the same double: for csv and json.
std::string exactDouble(double value);

// For people, a power or an energy: `digits` significant digits whatever the magnitude
// ("442.5", "39.00", "0.5916", "2408"), trailing zeros kept so that a column reads alike;
// exponent form from 10^9 up and below 10^-4; "-" for a missing value.
std::string significant(double value, int digits = 4);

// For people, a parameter: up to six significant digits, no trailing zeros ("0.859", "845").
std::string parameterText(double value);

// For people, a time or a ratio: `decimals` places after the point ("60.0"); "-" for a
// missing value.
std::string rounded(double value, int decimals);

// A percentage for people ("2.33%"); "-" for a missing value.
std::string percent(double value, int decimals = 2);

// A signed percentage for people ("+0.23%"); "-" for a missing value.
std::string signedPercent(double value, int decimals = 2);

// "1st", "2nd", "3rd", "4th", "11th", "22nd".
std::string ordinal(long n);

// A csv field, quoted when it holds a comma, a quote or a line break.
std::string csvField(const std::string& text);

}  // namespace pixpower
