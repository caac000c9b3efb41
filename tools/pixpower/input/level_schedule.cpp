/*
 * Turns text of seconds,level rows into a list of backlight steps on the device's 0 to 255 scale.
 * parseLevelSchedule() checks each row against the one before it and stops at the first bad one,
 * so a schedule it returns has at least one step and times that never go back. readLevelSchedule()
 * adds the file around it, and constantLevel() makes a schedule without any text.
 */
#include "tools/pixpower/input/level_schedule.h"

#include <algorithm>
#include <cmath>
#include <cctype>

#include "tools/pixpower/base/failure.h"
#include "tools/pixpower/base/text_format.h"
#include "tools/pixpower/input/text_file.h"
#include "tools/pixpower/input/text_rows.h"

namespace pixpower {
namespace {

// Starts as a number would: a row with the wrong separator is a bad row, not a header.
bool looksNumeric(const std::string& text) {
    // The cast matters because isdigit() is undefined for a negative char, such as a byte of UTF-8
    // text.
    return !text.empty() && (isdigit(static_cast<unsigned char>(text[0])) || text[0] == '-' ||
                             text[0] == '+' || text[0] == '.');
}

}  // namespace

std::vector<int> LevelSchedule::levels() const {
    std::vector<int> v;
    for (const LevelStep& s : steps) v.push_back(s.level);
    // Steps are in time order and a level may come back, while unique() drops only neighbours: 80,
    // 200, 80 must be sorted first to give 80, 200.
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
    return v;
}

// The level is stored as it is, so it must already be on the device's scale.
LevelSchedule constantLevel(int level) { return LevelSchedule{{LevelStep{0, level}}}; }

LevelSchedule parseLevelSchedule(const std::string& text, int scale) {
    LevelSchedule schedule;
    bool first = true;
    for (const TextRow& row : textRows(text)) {
        const std::string& line = row.line;
        const size_t comma = line.find(',');
        // Without a comma, `when` is the whole line and `what` is empty.
        const std::string when = trimmed(line.substr(0, comma));
        const std::string what = comma == std::string::npos ? "" : trimmed(line.substr(comma + 1));
        double seconds = 0;
        const bool timeIsNumber = parseDecimal(when, &seconds);
        const std::optional<int64_t> whole = parseWhole(what);
        const bool levelIsNumber = whole.has_value();
        const int64_t level = whole.value_or(0);
        // A header names its columns: the first line, two fields, neither of them a number.
        const bool header = first && comma != std::string::npos && !timeIsNumber && !levelIsNumber &&
                            !looksNumeric(when) && !looksNumeric(what);
        // Cleared before the header is skipped, so a second line of names is a bad row.
        first = false;
        if (header) continue;
        const std::string where = lineWord(row);
        if (!timeIsNumber || !levelIsNumber) {
            throw Failure(where + "expected seconds,level, not '" + excerpt(line) + "'");
        }
        if (seconds < 0) throw Failure(where + "time " + excerpt(when) + " is before the start");
        // Checked as 64 bits, before the narrowing to int below.
        if (level < 0 || level > scale) {
            throw Failure(where + "level " + excerpt(what) + " is not 0 to " + std::to_string(scale) +
                          (scale == 255 ? " (--level-scale gives another scale)" : ""));
        }
        // Equal times pass; only a step back is refused.
        if (!schedule.steps.empty() && seconds < schedule.steps.back().seconds) {
            throw Failure(where + "time " + excerpt(when) + " goes back");
        }
        // Adding half the scale rounds to the nearest: 512 of 1023 gives (130560 + 511) / 1023 =
        // 128, where plain division gives 127. `scale` must not be 0.
        const int deviceLevel = static_cast<int>((level * 255 + scale / 2) / scale);
        schedule.steps.push_back(LevelStep{seconds, deviceLevel, row.number});
    }
    // Reached by empty text and by a header alone.
    if (schedule.steps.empty()) throw Failure("no seconds,level rows");
    return schedule;
}

LevelSchedule readLevelSchedule(const std::string& path, int scale) {
    // Outside the try, so only the parser's failures, which know just the line, get the path
    // added.
    const std::string text = readTextFile(path, "a csv of seconds,level rows", kMaxLevelFileBytes);
    try {
        return parseLevelSchedule(text, scale);
    } catch (const Failure& failure) {
        throw failure.about(path);
    }
}

}  // namespace pixpower
