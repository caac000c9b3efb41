/*
 * Reads a csv of seconds,level rows into the steps of a LevelSchedule, or makes a schedule of one
 * constant level. Rows are checked and appended in file order, so the steps come out with times
 * that never go back. Failures are reported by a false return and a message in `error`, not by an
 * exception.
 */
#include "tools/pixpower/level_schedule.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace pixpower {
namespace {

std::string trim(const std::string& text) {
    const size_t a = text.find_first_not_of(" \t\r");
    if (a == std::string::npos) return "";
    const size_t b = text.find_last_not_of(" \t\r");
    return text.substr(a, b - a + 1);
}

}  // namespace

// The distinct levels in rising order: steps at 80, 20, 80 give 20, 80. The sort comes first
// because std::unique drops only neighbouring duplicates.
std::vector<int> LevelSchedule::levels() const {
    std::vector<int> v;
    for (const LevelStep& s : steps) v.push_back(s.level);
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
    return v;
}

LevelSchedule constantLevel(int level) { return LevelSchedule{{LevelStep{0, level}}}; }

bool readLevelSchedule(const std::string& path, LevelSchedule* schedule, std::string* error) {
    struct stat info;
    // Checked before opening, since a stream can open a directory on Linux and fail only when it
    // is read.
    if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        *error = "is a directory, not a csv of seconds,level rows";
        return false;
    }
    std::ifstream in(path);
    if (!in) {
        *error = strerror(errno);
        return false;
    }
    // Cleared only once the file is open, so a failed open leaves the caller's steps alone; a bad
    // row leaves the rows before it in place.
    schedule->steps.clear();
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        line = trim(line);
        if (line.empty()) continue;
        const size_t comma = line.find(',');
        // Without a comma this takes the whole line, and the empty level below makes the row fail.
        const std::string when = trim(line.substr(0, comma));
        const std::string what = comma == std::string::npos ? "" : trim(line.substr(comma + 1));
        char* end = nullptr;
        const double seconds = strtod(when.c_str(), &end);
        const bool timeOk = !when.empty() && *end == '\0' && std::isfinite(seconds);
        if (!timeOk && schedule->steps.empty() && number == 1) continue;  // a header
        const long level = strtol(what.c_str(), &end, 10);
        // The emptiness test is needed: strtol turns "" into 0 with `end` at the closing zero, so
        // "5," would pass as level 0. A level such as "12.5" fails because `end` stops at the
        // point.
        const bool levelOk = !what.empty() && *end == '\0';
        const std::string where = "line " + std::to_string(number) + ": ";
        if (!timeOk || !levelOk) {
            *error = where + "expected seconds,level, not '" + line + "'";
            return false;
        }
        if (seconds < 0) {
            *error = where + "time " + when + " is before the start";
            return false;
        }
        if (level < 0 || level > 255) {
            *error = where + "level " + what + " is not 0 to 255";
            return false;
        }
        // Equal times pass, so two steps may share a moment.
        if (!schedule->steps.empty() && seconds < schedule->steps.back().seconds) {
            *error = where + "time " + when + " goes back";
            return false;
        }
        schedule->steps.push_back(LevelStep{seconds, static_cast<int>(level)});
    }
    if (in.bad()) {
        *error = "read error";
        return false;
    }
    if (schedule->steps.empty()) {
        *error = "no seconds,level rows";
        return false;
    }
    return true;
}

}  // namespace pixpower
