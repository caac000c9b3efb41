/*
 * Reads power readings from csv text line by line and keeps the line number with each. Comments,
 * blank lines, headers and rows with no power yet are passed over, though a size comment is
 * stored; any other row that doesn't fit throws. A result holds at least one reading.
 */
#include "tools/pixpower/input/measurements.h"


#include <cmath>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <sstream>

#include "tools/pixpower/base/failure.h"
#include "tools/pixpower/input/text_file.h"

namespace pixpower {
namespace {

// getline yields nothing after a final comma, so that empty field is added by hand: "home,128,"
// gives three fields, and the row counts as not measured yet instead of malformed.
std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> out;
    std::stringstream in(line);
    for (std::string f; std::getline(in, f, ',');) out.push_back(trimmed(f));
    if (!line.empty() && line.back() == ',') out.push_back("");
    return out;
}

}  // namespace

Measurements parseMeasurements(const std::string& text) {
    std::istringstream in(withoutByteOrderMark(text));
    Measurements m;
    // Six digits at most keep each side within 32 bits.
    const std::regex sizeComment("#\\s*size:\\s*([0-9]{1,6})x([0-9]{1,6})\\s*");
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        line = trimmed(line);
        std::smatch match;
        // Tried before the general skip of # lines, which would swallow it. A later size replaces
        // an earlier one.
        if (std::regex_match(line, match, sizeComment)) {
            m.size = std::make_pair(static_cast<uint32_t>(std::stoul(match[1])),
                                    static_cast<uint32_t>(std::stoul(match[2])));
            continue;
        }
        if (line.empty() || line[0] == '#') continue;
        const std::vector<std::string> f = fields(line);
        // Accepted on any line, not just the first.
        if (f.size() == 3 && f[0] == "screen" && f[1] == "level" && f[2] == "power") continue;
        const std::string where = "line " + std::to_string(number) + ": ";
        if (f.size() != 3) throw Failure(where + "expected screen,level,power, not '" + line + "'");
        if (f[0].empty()) throw Failure(where + "no screen name");
        char* end = nullptr;
        const long level = strtol(f[1].c_str(), &end, 10);
        // Empty text needs its own test: strtol would return 0 with end at the terminator, just as
        // for a valid number.
        if (f[1].empty() || *end != '\0' || level < 0 || level > 255) {
            throw Failure(where + "level '" + f[1] + "' is not 0 to 255");
        }
        // Comes after the level check, so a row without a power must still have a valid level.
        if (f[2].empty()) continue;  // not measured yet
        const double power = strtod(f[2].c_str(), &end);
        // strtod also reads "inf" and "nan", which isfinite turns away.
        if (*end != '\0' || !std::isfinite(power)) throw Failure(where + "power '" + f[2] + "' is not a number");
        if (power < 0) throw Failure(where + "power " + f[2] + " is negative");
        m.readings.push_back(Measurement{f[0], static_cast<int>(level), power, number});
    }
    if (m.readings.empty()) throw Failure("no readings (screen,level,power rows with a power)");
    return m;
}

Measurements readMeasurements(const std::string& path) {
    const std::string text = readTextFile(path, "a csv of screen,level,power rows", 16L << 20);
    try {
        return parseMeasurements(text);
    } catch (const Failure& failure) {
        throw failure.about(path);
    }
}

}  // namespace pixpower
