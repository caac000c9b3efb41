#include "tools/pixpower/input/level_schedule.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "tools/pixpower/base/failure.h"

namespace pixpower {
namespace {

std::string trim(const std::string& text) {
    const size_t a = text.find_first_not_of(" \t\r");
    if (a == std::string::npos) return "";
    const size_t b = text.find_last_not_of(" \t\r");
    return text.substr(a, b - a + 1);
}

}  // namespace

std::vector<int> LevelSchedule::levels() const {
    std::vector<int> v;
    for (const LevelStep& s : steps) v.push_back(s.level);
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
    return v;
}

LevelSchedule constantLevel(int level) { return LevelSchedule{{LevelStep{0, level}}}; }

LevelSchedule readLevelSchedule(const std::string& path) {
    struct stat info;
    if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        throw Failure(path, "is a directory, not a csv of seconds,level rows");
    }
    std::ifstream in(path);
    if (!in) throw Failure(path, strerror(errno));
    LevelSchedule schedule;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        line = trim(line);
        if (line.empty()) continue;
        const size_t comma = line.find(',');
        const std::string when = trim(line.substr(0, comma));
        const std::string what = comma == std::string::npos ? "" : trim(line.substr(comma + 1));
        char* end = nullptr;
        const double seconds = strtod(when.c_str(), &end);
        const bool timeOk = !when.empty() && *end == '\0' && std::isfinite(seconds);
        if (!timeOk && schedule.steps.empty() && number == 1) continue;  // a header
        const long level = strtol(what.c_str(), &end, 10);
        const bool levelOk = !what.empty() && *end == '\0';
        const std::string where = "line " + std::to_string(number) + ": ";
        if (!timeOk || !levelOk) throw Failure(path, where + "expected seconds,level, not '" + line + "'");
        if (seconds < 0) throw Failure(path, where + "time " + when + " is before the start");
        if (level < 0 || level > 255) throw Failure(path, where + "level " + what + " is not 0 to 255");
        if (!schedule.steps.empty() && seconds < schedule.steps.back().seconds) throw Failure(path, where + "time " + when + " goes back");
        schedule.steps.push_back(LevelStep{seconds, static_cast<int>(level)});
    }
    if (in.bad()) throw Failure(path, "read error");
    if (schedule.steps.empty()) throw Failure(path, "no seconds,level rows");
    return schedule;
}

}  // namespace pixpower
