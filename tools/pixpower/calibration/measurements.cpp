/*
 * Turns the text of a readings csv into checked Measurements. parseMeasurements goes through the
 * rows once and throws at the first it cannot accept, so a value it returns has passed the row
 * checks in full. Only after the last row does refuseFlatLevels compare the readings of each
 * level, as it needs the whole level. readMeasurements puts reading a file in front of this and
 * the file's path on the Failure.
 */
#include "tools/pixpower/calibration/measurements.h"


#include <cmath>
#include <cstring>
#include <map>
#include <regex>

#include "tools/pixpower/base/failure.h"
#include "tools/pixpower/base/text_format.h"
#include "tools/pixpower/input/rgba_image.h"
#include "tools/pixpower/input/text_file.h"
#include "tools/pixpower/input/text_rows.h"

namespace pixpower {
namespace {

// A level whose readings all equal, white's and black's among them, measured nothing of
// the screens (a meter on the wrong rail, a column left at 0): no model may rest on it.
// Two screens that merely read alike on a coarse meter are no such level.
void refuseFlatLevels(const Measurements& m) {
    struct Level {
        double first = 0;
        bool flat = true, white = false, black = false;
        int count = 0;
    };
    std::map<int, Level> levels;
    for (const Measurement& r : m.readings) {
        Level& l = levels[r.level];
        if (l.count++ == 0) l.first = r.power;
        // The comparison is exact: 212.4 beside 212.5 is enough to make a level not flat.
        l.flat = l.flat && r.power == l.first;
        l.white = l.white || r.screen == "white";
        l.black = l.black || r.screen == "black";
    }
    for (const auto& at : levels) {
        const Level& l = at.second;
        // Without both white and black a level passes however alike its readings are: red and
        // green both at 5 are let through, white and black both at 5 are refused.
        if (!l.flat || !l.white || !l.black) continue;
        throw Failure("level " + std::to_string(at.first) + ": all " + std::to_string(l.count) + " readings are " +
                      significant(l.first) + ", white's and black's alike, so they measured nothing of what the "
                      "screens show (is the meter on the display's supply?)");
    }
}

}  // namespace

Measurements parseMeasurements(const std::string& text, bool templateAllowed) {
    Measurements m;
    // The lazy group leaves trailing blanks to the last \s*, so they do not reach parseScreenSize.
    const std::regex sizeComment("#\\s*size:\\s*(.*?)\\s*");
    std::map<std::pair<std::string, int>, int> seen;  // screen and level → line
    for (const TextRow& row : textRows(text)) {
        const std::string& line = row.line;
        const std::string where = lineWord(row);
        std::smatch match;
        // Has to come before the '#' test below, which would drop the size as an ordinary comment.
        // A later size line replaces an earlier one.
        if (std::regex_match(line, match, sizeComment)) {
            m.size = parseScreenSize(match[1], kMaxPixels);
            if (!m.size) {
                throw Failure(where + "size '" + excerpt(match[1]) + "' is not WIDTHxHEIGHT of at most " +
                              std::to_string(kMaxPixels) + " pixels, such as 1080x2400");
            }
            continue;
        }
        if (line[0] == '#') continue;
        const std::vector<std::string> f = csvFields(line);
        if (f.size() == 3 && f[0] == "screen" && f[1] == "level" && f[2] == "power") continue;
        if (f.size() != 3) throw Failure(where + "expected screen,level,power, not '" + excerpt(line) + "'");
        if (f[0].empty()) throw Failure(where + "no screen name");
        const std::optional<int64_t> level = parseWhole(f[1]);
        if (!level || *level < 0 || *level > 255) throw Failure(where + "level '" + excerpt(f[1]) + "' is not 0 to 255");
        // Skipped after the name and level checks but before `seen`: an unfilled row must still be
        // well formed, yet "red,128," followed by "red,128,310" is one reading and no duplicate.
        if (f[2].empty()) continue;  // not measured yet
        double power = 0;
        if (!parseDecimal(f[2], &power)) throw Failure(where + "power '" + excerpt(f[2]) + "' is not a number");
        if (power < 0) throw Failure(where + "power " + excerpt(f[2]) + " is negative");
        if (power > kMaxReading) {
            throw Failure(where + "power " + excerpt(f[2]) + " is more than 10^9 in any unit; is it a reading?");
        }
        // emplace leaves an entry that is already there alone, so on a duplicate
        // first.first->second is still the earlier row's line.
        const auto first = seen.emplace(std::make_pair(f[0], static_cast<int>(*level)), row.number);
        if (!first.second) {
            throw Failure(where + excerpt(f[0]) + " at level " + std::to_string(*level) + " again (first on line " +
                          std::to_string(first.first->second) + "); give each screen one reading a level");
        }
        m.readings.push_back(Measurement{f[0], static_cast<int>(*level), power, row.number});
    }
    if (m.readings.empty()) {
        // The size read from a template without readings is returned with it.
        if (templateAllowed) return m;
        throw Failure("no readings (screen,level,power rows with a power)");
    }
    refuseFlatLevels(m);
    return m;
}

Measurements readMeasurements(const std::string& path) {
    const std::string text = readTextFile(path, "a csv of screen,level,power rows", 16L << 20);
    try {
        // templateAllowed stays false here, so a file with no power filled in is refused.
        return parseMeasurements(text);
    } catch (const Failure& failure) {
        throw failure.about(path);
    }
}

}  // namespace pixpower
