/*
 * Turns numbers and raw text into what reports, csv files and messages show, and parses numbers
 * and screen sizes back from text. The formatters for people write a missing value, held as NaN,
 * as "-" or, for a change, as words; exactDouble instead keeps the full value. The parsers accept
 * a text only as a whole and report a bad one through their return value.
 */
#include "tools/pixpower/base/text_format.h"

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <limits>
#include <regex>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>

namespace pixpower {

double percentOf(double difference, double base) {
    if (base == 0) return difference == 0 ? 0 : std::numeric_limits<double>::quiet_NaN();
    return difference / base * 100;
}

std::string exactDouble(double value) {
    char buf[64];
    // to_chars writes no terminator, so the end pointer gives the length.
    const auto result = std::to_chars(buf, buf + sizeof(buf), value);
    return std::string(buf, result.ptr);
}

std::string significant(double value, int digits) {
    // NaN, infinity and zero leave first: the text of the first two has no 'e' for the strchr
    // below to find, and zero has no magnitude to count digits from.
    if (std::isnan(value)) return "-";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    if (value == 0) return "0";
    char buf[64];
    // The exponent after rounding to `digits`, so that 9999.6 counts as 10^4.
    snprintf(buf, sizeof(buf), "%.*e", digits - 1, value);
    // With 4 digits, 0.5916 prints as "5.916e-01": exponent -1, hence 4 - 1 + 1 = 4 decimals.
    // 9999.6 prints as "1.000e+04": exponent 4, hence 0 decimals and "10000".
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
    // The plus flag signs zero as well, giving "+0.00%".
    snprintf(buf, sizeof(buf), "%+.*f%%", decimals, value);
    return buf;
}

std::string changeText(double value) { return std::isnan(value) ? "% undefined" : signedPercent(value); }

std::string ordinal(long n) {
    // 11 to 13 are tested before the last digit: 111 is "111th", but 121 is "121st".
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
        // A quote inside the field is doubled, so a"b is written as "a""b".
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

}  // namespace pixpower

namespace pixpower {

std::string printable(const std::string& text) { return excerpt(text, text.size()); }

std::string excerpt(const std::string& text, size_t most) {
    std::string out;
    // `most` counts bytes of the input, before escaping; one control byte then takes four
    // characters in the result.
    const bool cut = text.size() > most;
    const size_t n = cut ? most : text.size();
    for (size_t i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // Bytes from 0x80 up pass unchanged, so UTF-8 letters stay readable.
        if (c < 0x20 || c == 0x7f) {
            char escaped[5];
            snprintf(escaped, sizeof(escaped), "\\x%02X", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return cut ? out + "..." : out;
}

std::string validUtf8(const std::string& text) {
    std::string out;
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // Length stays 0 for a byte that cannot start a sequence: a stray continuation byte, or
        // 0xF8 and above.
        size_t length = 0;
        uint32_t lowest = 0;
        if (c < 0x80) length = 1;
        else if ((c & 0xE0) == 0xC0) length = 2, lowest = 0x80;
        else if ((c & 0xF0) == 0xE0) length = 3, lowest = 0x800;
        else if ((c & 0xF8) == 0xF0) length = 4, lowest = 0x10000;
        bool ok = length > 0 && i + length <= n;
        // The lead byte's own bits: 7, 5, 4 or 3 of them.
        uint32_t code = length == 1 ? c : length > 1 ? c & (0x7Fu >> length) : 0;
        // Each continuation byte adds six bits: E2 82 AC starts as 0x2, becomes 0x82 and ends as
        // 0x20AC.
        for (size_t k = 1; ok && k < length; ++k) {
            const unsigned char next = static_cast<unsigned char>(text[i + k]);
            ok = (next & 0xC0) == 0x80;
            code = (code << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and what lies past U+10FFFF are not UTF-8 either.
        ok = ok && code >= lowest && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
        if (ok) {
            out.append(text, i, length);
            i += length;
        } else {
            out += '?';
            ++i;
        }
    }
    return out;
}

bool parseDecimal(const std::string& text, double* value) {
    static const std::regex decimal("[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?");
    // The pattern comes before strtod because strtod would also take leading spaces, hexadecimal,
    // "inf" and "nan".
    if (text.size() > 400 || !std::regex_match(text, decimal)) return false;
    errno = 0;
    char* end = nullptr;
    const double parsed = strtod(text.c_str(), &end);
    // strtod follows the locale's decimal point and may stop early at '.', which counts as a
    // failure; so does an overflow such as "1e999". `value` is written only on success.
    if (*end != '\0' || !std::isfinite(parsed)) return false;
    *value = parsed;
    return true;
}

std::optional<int64_t> parseWhole(const std::string& text) {
    size_t i = text.empty() || (text[0] != '+' && text[0] != '-') ? 0 : 1;
    // Refuses an empty text and a lone sign. Eighteen digits stay below 10^18, so the sum below
    // cannot overflow an int64_t.
    if (text.size() == i || text.size() - i > 18) return std::nullopt;
    int64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        magnitude = magnitude * 10 + (text[i] - '0');
    }
    return text[0] == '-' ? -magnitude : magnitude;
}

std::optional<std::pair<uint32_t, uint32_t>> parseScreenSize(const std::string& text, uint64_t maxPixels) {
    std::smatch m;
    if (!std::regex_match(text, m, std::regex("([0-9]{1,6})x([0-9]{1,6})"))) return std::nullopt;
    // At most six digits each, so stoull cannot throw and the product stays below 10^12.
    const uint64_t w = std::stoull(m[1]), h = std::stoull(m[2]);
    if (w == 0 || h == 0 || w * h > maxPixels) return std::nullopt;
    return std::make_pair(static_cast<uint32_t>(w), static_cast<uint32_t>(h));
}

std::string levelList(const std::vector<int>& levels, const char* separator) {
    std::string text;
    for (int level : levels) text += (text.empty() ? "" : separator) + std::to_string(level);
    return text;
}

}  // namespace pixpower
