#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "tools/pixpower/base/text_format.h"
#include "tools/pixpower/input/text_rows.h"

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

// What a message or a picture shows of a file stays one readable line.
TEST(TextFormat, TextFromFilesIsMadeSafe) {
    EXPECT_EQ(excerpt(std::string("a\0b\x1b[31m\x7f\n", 10)), "a\\x00b\\x1B[31m\\x7F\\x0A");
    EXPECT_EQ(excerpt(std::string(100, 'x'), 10), "xxxxxxxxxx...");
    EXPECT_EQ(excerpt("caf\xc3\xa9"), "caf\xc3\xa9");
    const struct {
        std::string in, out;
    } utf8[] = {
        {"plain", "plain"},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
        {"caf\xe9.mkv", "caf?.mkv"},         // Latin-1
        {"\xc0\xaf", "??"},                  // overlong
        {"\xed\xa0\x80", "???"},            // a surrogate
        {"\xf4\x90\x80\x80", "????"},      // past U+10FFFF
        {"cut \xe2\x82", "cut ??"},           // a sequence cut short
    };
    for (const auto& c : utf8) EXPECT_EQ(validUtf8(c.in), c.out) << c.in;
}

// Numbers from files and flags: decimal only, finite, whole.
TEST(TextFormat, DecimalNumbersOnly) {
    const struct {
        const char* text;
        bool ok;
        double value;
    } cases[] = {
        {"12", true, 12},     {"-0.5", true, -0.5}, {".5", true, 0.5},  {"5.", true, 5},     {"1e3", true, 1000},
        {"+2E-2", true, 0.02}, {"1e-400", true, 0}, {"", false, 0},     {"0x10", false, 0},  {"nan", false, 0},
        {"inf", false, 0},    {"1e309", false, 0},  {" 1", false, 0},   {"1 ", false, 0},    {"1,5", false, 0},
        {"--1", false, 0},    {".", false, 0},      {"e5", false, 0},
    };
    for (const auto& c : cases) {
        double value = -1;
        EXPECT_EQ(parseDecimal(c.text, &value), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

// Whole numbers, in every csv input and flag alike: a sign or none and digits, nothing else.
TEST(TextFormat, WholeNumbersByOneRule) {
    const struct {
        const char* text;
        std::optional<int64_t> value;
    } cases[] = {
        {"0", 0},           {"255", 255},        {"-3", -3},          {"+7", 7},
        {"007", 7},         {"123456789012345678", 123456789012345678},
        {"", std::nullopt}, {"-", std::nullopt}, {"+", std::nullopt}, {" 1", std::nullopt},
        {"1 ", std::nullopt}, {"1.0", std::nullopt}, {"1e3", std::nullopt}, {"0x10", std::nullopt},
        {"--1", std::nullopt}, {"1234567890123456789", std::nullopt},  // more than 18 digits
    };
    for (const auto& c : cases) EXPECT_EQ(parseWhole(c.text), c.value) << c.text;
}

// Every csv input's rows: the byte-order mark, line endings, blank lines and numbering.
TEST(TextRows, RowsKeepTheirLineNumbers) {
    const std::vector<TextRow> rows = textRows("\xef\xbb\xbf" "a,b\r\n\n  \t\r\n c , d ,\nlast");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].number, 1);
    EXPECT_EQ(rows[0].line, "a,b");
    EXPECT_EQ(rows[1].number, 4);
    EXPECT_EQ(rows[1].line, "c , d ,");
    EXPECT_EQ(lineWord(rows[1]), "line 4: ");
    EXPECT_EQ(rows[2].number, 5);
    EXPECT_EQ(csvFields(rows[1].line), (std::vector<std::string>{"c", "d", ""}));
    EXPECT_EQ(csvFields("one"), (std::vector<std::string>{"one"}));
    EXPECT_EQ(csvFields(",,"), (std::vector<std::string>{"", "", ""}));
    EXPECT_TRUE(textRows("").empty());
}

}  // namespace
}  // namespace pixpower
