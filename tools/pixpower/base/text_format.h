#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>
#include <utility>

namespace pixpower {

// `difference` in percent of `base`: 0 where both are 0, NaN where only the base is (a
// difference from nothing has no percentage). Every percentage the tool reports is this.
double percentOf(double difference, double base);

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
// A change in percent as signedPercent says it; "% undefined" where it is NaN (a change
// from a figure of 0 or below).
std::string changeText(double value);

// "1st", "2nd", "3rd", "4th", "11th", "22nd".
std::string ordinal(long n);

// "10, 26, 255": levels or counts joined.
std::string levelList(const std::vector<int>& levels, const char* separator = ", ");

// A csv field, quoted when it holds a comma, a quote or a line break.
std::string csvField(const std::string& text);

}  // namespace pixpower

namespace pixpower {

// Text from a file or the command line, fit for a one-line message: control bytes as
// \xNN (a NUL or an escape sequence never reaches the terminal raw) and at most `most`
// characters of it, "..." marking the cut.
std::string excerpt(const std::string& text, size_t most = 60);

// The whole of `text` with its control bytes as \xNN, for messages and tables: a file
// name with a newline or an escape sequence in it never reaches the terminal raw.
std::string printable(const std::string& text);

// `text` as valid UTF-8: each byte that is not part of a well-formed sequence becomes '?'
// (for what only takes UTF-8, such as the plots' fonts).
std::string validUtf8(const std::string& text);

// The whole of `text` as a finite decimal number ("12", "-0.5", "1e3", ".5"), nothing
// else: no hexadecimal, no "inf" or "nan", no spaces. False when it is not one or when it
// overflows.
bool parseDecimal(const std::string& text, double* value);

// The whole of `text` as a whole number: a sign or none, then 1 to 18 decimal digits,
// nothing else (no spaces, no fraction, no hexadecimal). Nothing when it is not one.
std::optional<int64_t> parseWhole(const std::string& text);

// "1080x2340" → (1080, 2340); nothing unless both are positive and the screen has at most
// `maxPixels` pixels.
std::optional<std::pair<uint32_t, uint32_t>> parseScreenSize(const std::string& text, uint64_t maxPixels);

}  // namespace pixpower
