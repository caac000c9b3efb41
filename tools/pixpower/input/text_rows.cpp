/*
 * Splits csv text into trimmed, numbered lines, and a line into trimmed fields; quotes mean
 * nothing here, so a comma inside them still splits.
 */
#include "tools/pixpower/input/text_rows.h"

#include <sstream>

#include "tools/pixpower/input/text_file.h"

namespace pixpower {

std::vector<TextRow> textRows(const std::string& text) {
    std::istringstream in(withoutByteOrderMark(text));
    std::vector<TextRow> rows;
    std::string line;
    // Blank lines are dropped but counted: `a`, a blank and `b` give rows 1 and 3.
    for (int number = 1; std::getline(in, line); ++number) {
        line = trimmed(line);
        if (!line.empty()) rows.push_back(TextRow{number, line});
    }
    return rows;
}

std::vector<std::string> csvFields(const std::string& line) {
    std::vector<std::string> fields;
    size_t from = 0;
    for (;;) {
        // `1,,2,` gives four fields, the second and last empty; an empty line gives one.
        const size_t comma = line.find(',', from);
        fields.push_back(trimmed(line.substr(from, comma == std::string::npos ? std::string::npos : comma - from)));
        if (comma == std::string::npos) return fields;
        from = comma + 1;
    }
}

std::string lineWord(const TextRow& row) { return "line " + std::to_string(row.number) + ": "; }

}  // namespace pixpower
