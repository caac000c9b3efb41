#pragma once

#include <string>
#include <vector>

namespace pixpower {

// The rows of a csv input, as every one reads them: a byte-order mark is not part of the
// first line, each line is trimmed (a line may end in "\r\n"), blank lines are left out,
// and each row keeps its line number, counted from 1.
struct TextRow {
    int number;
    std::string line;
};
std::vector<TextRow> textRows(const std::string& text);

// A row's comma-separated fields, each trimmed; a row that ends in a comma ends in an
// empty field.
std::vector<std::string> csvFields(const std::string& line);

// "line N: ", as a row's failures begin.
std::string lineWord(const TextRow& row);

}  // namespace pixpower
