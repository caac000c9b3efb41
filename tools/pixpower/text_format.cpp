/*
 * Formats doubles and text for output with functions that share no state; the two rounding ones
 * turn NaN into a dash, while exactDouble writes it out.
 */
#include "tools/pixpower/text_format.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace pixpower {

std::string exactDouble(double value) {
    char buf[64];
    const auto result = std::to_chars(buf, buf + sizeof(buf), value);
    // to_chars adds no terminating null, so result.ptr marks where the text ends.
    return std::string(buf, result.ptr);
}

std::string rounded(double value, int decimals) {
    if (std::isnan(value)) return "-";
    char buf[64];
    snprintf(buf, sizeof(buf), "%.*f", decimals, value);
    return buf;
}

std::string signedPercent(double value, int decimals) {
    if (std::isnan(value)) return "-";
    char buf[64];
    snprintf(buf, sizeof(buf), "%+.*f%%", decimals, value);
    return buf;
}

std::string csvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) {
        // An inner quote is doubled: a"b becomes "a""b".
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

}  // namespace pixpower
