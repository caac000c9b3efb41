/*
 * Checks how the text of a brightness schedule becomes timed steps, and the exact message given
 * when it cannot. Both tests walk a table of inputs: one compares the parsed steps, the other
 * passes each text through a helper that turns the thrown failure into its reason.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/pixpower/base/failure.h"
#include "tools/pixpower/input/level_schedule.h"

namespace pixpower {
namespace {

// An empty result means the text parsed, so a bad row that is accepted shows up as a mismatch with
// its expected reason. Exceptions of other types are not caught here and fail the test.
std::string failureOf(const std::string& text) {
    try {
        parseLevelSchedule(text);
    } catch (const Failure& failure) {
        return failure.reason();
    }
    return "";
}

TEST(LevelSchedule, RowsHeaderAndByteOrderMark) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<LevelStep> steps;
    };
    // The byte-order mark is a literal of its own because a hex escape takes in every hex digit
    // after it: joined to "0,255", the last escape would read as \xBF0.
    const Case cases[] = {
        {"plain", "0,255\n5,0\n", {{0, 255}, {5, 0}}},
        {"header", "seconds,level\n0,255\n5,0\n", {{0, 255}, {5, 0}}},
        {"byte-order mark and header", "\xEF\xBB\xBF" "seconds,level\r\n0,255\r\n", {{0, 255}}},
        // Without it the first row was taken for a header, and the next row's level ran
        // from the start.
        {"byte-order mark before a row", "\xEF\xBB\xBF" "0,255\n30,102\n", {{0, 255}, {30, 102}}},
        {"blank lines and spaces", "\n 0 , 10 \n\n2.5,20\n", {{0, 10}, {2.5, 20}}},
        {"a change far past any recording", "0,255\n1e15,0\n", {{0, 255}, {1e15, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LevelSchedule s = parseLevelSchedule(c.text);
        // Stops here on a mismatch, since the loop below indexes both lists by the parsed size.
        ASSERT_EQ(s.steps.size(), c.steps.size());
        for (size_t i = 0; i < s.steps.size(); ++i) {
            EXPECT_EQ(s.steps[i].seconds, c.steps[i].seconds);
            EXPECT_EQ(s.steps[i].level, c.steps[i].level);
        }
    }
}

// A bad first row is an error naming line 1 like any other, not a header skipped in silence.
TEST(LevelSchedule, BadRowsAreNamed) {
    const struct {
        std::string text, reason;
    } cases[] = {
        {"nan,10\n", "line 1: expected seconds,level, not 'nan,10'"},
        {"0,255\nnan,10\n", "line 2: expected seconds,level, not 'nan,10'"},
        {"0;255\n", "line 1: expected seconds,level, not '0;255'"},
        {"inf,3\n", "line 1: expected seconds,level, not 'inf,3'"},
        {"0,256\n", "line 1: level 256 is not 0 to 255 (--level-scale gives another scale)"},
        {"0,12.5\n", "line 1: expected seconds,level, not '0,12.5'"},
        {"0,99999999999999999999\n", "line 1: expected seconds,level, not '0,99999999999999999999'"},
        {"-1,3\n", "line 1: time -1 is before the start"},
        {"5,3\n2,3\n", "line 2: time 2 goes back"},
        {"seconds,level\n", "no seconds,level rows"},
        {"", "no seconds,level rows"},
        {"seconds,level\nseconds,level\n", "line 2: expected seconds,level, not 'seconds,level'"},
    };
    for (const auto& c : cases) EXPECT_EQ(failureOf(c.text), c.reason) << c.text;
}

}  // namespace
}  // namespace pixpower
