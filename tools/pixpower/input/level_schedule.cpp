/*
 * Turns csv text into a step function of backlight levels, one line at a time: split at the first
 * comma, set a header aside, check the values, rescale the level and append. The checks keep what
 * LevelSchedule promises, at least one step and times that don't decrease. Failures name the line;
 * the file reader adds the path.
 */
#include "tools/pixpower/input/level_schedule.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cctype>
#include <sstream>

#include "tools/pixpower/base/failure.h"
#include "tools/pixpower/base/text_format.h"
#include "tools/pixpower/input/text_file.h"

namespace pixpower {
namespace {

// The whole text must be one decimal number: "12x" stops at the x and fails. errno is cleared
// first because strtol sets it on overflow but doesn't reset it on success.
bool parseWhole(const std::string& text, long* value) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    *value = strtol(text.c_str(), &end, 10);
    return *end == '\0' && errno == 0;
}

// Starts as a number would: a row with the wrong separator is a bad row, not a header.
bool looksNumeric(const std::string& text) {
    return !text.empty() && (isdigit(static_cast<unsigned char>(text[0])) || text[0] == '-' ||
                             text[0] == '+' || text[0] == '.');
}

}  // namespace

// Sorted first, since unique drops only neighbouring repeats: 80, 10, 80 becomes 10, 80, 80 and
// then 10, 80.
std::vector<int> LevelSchedule::levels() const {
    std::vector<int> v;
    for (const LevelStep& s : steps) v.push_back(s.level);
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
    return v;
}

LevelSchedule constantLevel(int level) { return LevelSchedule{{LevelStep{0, level}}}; }

LevelSchedule parseLevelSchedule(const std::string& text, int scale) {
    // A byte-order mark is not part of the first line.
    std::istringstream in(withoutByteOrderMark(text));
    LevelSchedule schedule;
    std::string line;
    bool first = true;
    // Blank lines are counted too, so the number matches the line in the file.
    for (int number = 1; std::getline(in, line); ++number) {
        line = trimmed(line);
        if (line.empty()) continue;
        const size_t comma = line.find(',');
        // Without a comma this takes the whole line, and the empty second field then fails as a
        // level.
        const std::string when = trimmed(line.substr(0, comma));
        const std::string what = comma == std::string::npos ? "" : trimmed(line.substr(comma + 1));
        double seconds = 0;
        long level = 0;
        const bool timeIsNumber = parseDecimal(when, &seconds);
        const bool levelIsNumber = parseWhole(what, &level);
        // A header names its columns: the first line, two fields, neither of them a number.
        const bool header = first && comma != std::string::npos && !timeIsNumber && !levelIsNumber &&
                            !looksNumeric(when) && !looksNumeric(what);
        // Cleared by the first line that isn't blank, header or not, so a second header line is a
        // bad row.
        first = false;
        if (header) continue;
        const std::string where = "line " + std::to_string(number) + ": ";
        if (!timeIsNumber || !levelIsNumber) {
            throw Failure(where + "expected seconds,level, not '" + excerpt(line) + "'");
        }
        if (seconds < 0) throw Failure(where + "time " + excerpt(when) + " is before the start");
        if (level < 0 || level > scale) {
            throw Failure(where + "level " + excerpt(what) + " is not 0 to " + std::to_string(scale) +
                          (scale == 255 ? " (--level-scale gives another scale)" : ""));
        }
        // Equal times pass; only a step back is refused.
        if (!schedule.steps.empty() && seconds < schedule.steps.back().seconds) {
            throw Failure(where + "time " + excerpt(when) + " goes back");
        }
        // Half the scale is added so that the integer division rounds to nearest: 512 of 1023
        // gives (130560 + 511) / 1023 = 128, and 1023 gives 255. The scale must be above 0.
        const int deviceLevel = static_cast<int>((level * 255 + scale / 2) / scale);
        schedule.steps.push_back(LevelStep{seconds, deviceLevel, number});
    }
    if (schedule.steps.empty()) throw Failure("no seconds,level rows");
    return schedule;
}

LevelSchedule readLevelSchedule(const std::string& path, int scale) {
    const std::string text = readTextFile(path, "a csv of seconds,level rows", kMaxLevelFileBytes);
    try {
        return parseLevelSchedule(text, scale);
    } catch (const Failure& failure) {
        throw failure.about(path);
    }
}

}  // namespace pixpower
