#pragma once

#include <string>

namespace pixpower {

// The shortest text that reads back as the same double: for csv and json.
std::string exactDouble(double value);

// For people: `decimals` places after the point ("442.50"); "-" for a missing value.
std::string rounded(double value, int decimals = 2);

// A signed percentage for people ("+0.23%"); "-" for a missing value.
std::string signedPercent(double value, int decimals = 2);

// A csv field, quoted when it holds a comma, a quote or a line break.
std::string csvField(const std::string& text);

}  // namespace pixpower
