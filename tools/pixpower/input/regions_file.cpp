/*
 * Loads named screen rectangles from a text file, telling its two formats apart by content and not
 * by file name. The text is read under a size cap and its byte order mark dropped before the first
 * character is looked at. Csv rows are then checked one at a time, and the first bad one throws,
 * so a caller gets the full list or none.
 */
#include "tools/pixpower/input/regions_file.h"

#include <set>

#include "tools/pixpower/base/failure.h"
#include "tools/pixpower/base/text_format.h"
#include "tools/pixpower/input/text_rows.h"
#include "tools/pixpower/input/text_file.h"
#include "tools/pixpower/input/view_hierarchy.h"

namespace pixpower {
namespace {

// A view hierarchy of a busy screen is some hundreds of kilobytes.
constexpr long kMaxRegionsBytes = 16L << 20;

// A whole number of pixels, from 0 to 2^31 - 1.
bool pixels(const std::string& text, uint32_t* value) {
    const std::optional<int64_t> whole = parseWhole(text);
    // The upper bound keeps x + width within uint32_t: at most 2147483647 + 2147483647 =
    // 4294967294.
    if (!whole || *whole < 0 || *whole > 0x7fffffff) return false;
    *value = static_cast<uint32_t>(*whole);
    return true;
}

}  // namespace

RegionsInput readRegionsFile(const std::string& path) {
    const std::string text = withoutByteOrderMark(
        readTextFile(path, "a csv of name,x,y,width,height rows or a view hierarchy", kMaxRegionsBytes));
    const size_t start = text.find_first_not_of(" \t\r\n");
    if (start != std::string::npos && text[start] == '<') return RegionsInput{readViewHierarchy(path, text), true};
    std::vector<ScreenRegion> regions;
    std::set<std::string> names;
    for (const TextRow& row : textRows(text)) {
        const std::string& line = row.line;
        // The header is skipped on whichever row it stands, but only in this exact spelling.
        if (line[0] == '#' || line == "name,x,y,width,height") continue;
        const std::string where = lineWord(row);
        const std::vector<std::string> fields = csvFields(line);
        if (fields.size() != 5) throw Failure(path, where + "takes name,x,y,width,height, not '" + excerpt(line) + "'");
        ScreenRegion r;
        r.name = fields[0];
        // Same order as the columns: values[k] takes fields[k + 1], so k = 2 fills the width from
        // fields[3].
        uint32_t* values[] = {&r.x, &r.y, &r.width, &r.height};
        const char* what[] = {"x", "y", "width", "height"};
        for (int k = 0; k < 4; ++k) {
            if (!pixels(fields[k + 1], values[k])) {
                throw Failure(path, where + what[k] + " takes a whole number of pixels, not '" + excerpt(fields[k + 1]) + "'");
            }
        }
        if (r.name.empty()) throw Failure(path, where + "a region needs a name");
        if (r.width == 0 || r.height == 0) throw Failure(path, where + excerpt(r.name) + " is empty");
        if (!names.insert(r.name).second) throw Failure(path, where + excerpt(r.name) + " is named twice");
        regions.push_back(r);
    }
    // A file that is empty or holds only comments ends up here.
    if (regions.empty()) throw Failure(path, "no regions (rows of name,x,y,width,height)");
    return RegionsInput{regions, false};
}

}  // namespace pixpower
