#include "tools/pixpower/base/text_format.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>

namespace pixpower {

std::string exactDouble(double value) {
    char buf[64];
    const auto result = std::to_chars(buf, buf + sizeof(buf), value);
    return std::string(buf, result.ptr);
}

std::string significant(double value, int digits) {
    if (std::isnan(value)) return "-";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    if (value == 0) return "0";
    char buf[64];
    // The exponent after rounding to `digits`, so that 9999.6 counts as 10^4.
    snprintf(buf, sizeof(buf), "%.*e", digits - 1, value);
    const int exponent = atoi(strchr(buf, 'e') + 1);
    if (exponent >= 9 || exponent < -4) return buf;
    snprintf(buf, sizeof(buf), "%.*f", std::max(0, digits - 1 - exponent), value);
    return buf;
}

std::string parameterText(double value) {
    char buf[64];
    snprintf(buf, sizeof(buf), "%.6g", value);
    return buf;
}

std::string rounded(double value, int decimals) {
    if (std::isnan(value)) return "-";
    char buf[64];
    snprintf(buf, sizeof(buf), "%.*f", decimals, value);
    return buf;
}

std::string percent(double value, int decimals) {
    return std::isnan(value) ? "-" : rounded(value, decimals) + "%";
}

std::string signedPercent(double value, int decimals) {
    if (std::isnan(value)) return "-";
    char buf[64];
    snprintf(buf, sizeof(buf), "%+.*f%%", decimals, value);
    return buf;
}

std::string ordinal(long n) {
    const long lastTwo = n % 100, last = n % 10;
    const char* suffix = (lastTwo >= 11 && lastTwo <= 13) ? "th"
                         : last == 1                      ? "st"
                         : last == 2                      ? "nd"
                         : last == 3                      ? "rd"
                                                          : "th";
    return std::to_string(n) + suffix;
}

std::string csvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

}  // namespace pixpower
