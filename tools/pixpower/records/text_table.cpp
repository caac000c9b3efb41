/*
 * Lays out rows of text under headings in two passes: the first finds each column's width, the
 * second pads the cells to it. Widths count bytes, and cells beyond the last column are dropped.
 */
#include "tools/pixpower/records/text_table.h"

#include <algorithm>

namespace pixpower {

std::string textTable(const std::vector<TextColumn>& columns, const std::vector<std::vector<std::string>>& rows,
                      const std::string& indent) {
    std::vector<size_t> width;
    for (const TextColumn& c : columns) width.push_back(c.head.size());
    for (const std::vector<std::string>& row : rows) {
        // A row's last cell is never padded, so it does not widen its column.
        for (size_t i = 0; i + 1 < row.size() && i < width.size(); ++i) width[i] = std::max(width[i], row[i].size());
        // Only a row that fills all columns has its last cell in the last column, where right
        // alignment needs the width.
        if (row.size() == columns.size()) width.back() = std::max(width.back(), row.back().size());
    }
    auto line = [&](const std::vector<std::string>& cells) {
        std::string text = indent;
        for (size_t i = 0; i < cells.size() && i < width.size(); ++i) {
            const bool last = i + 1 == cells.size();
            // A short row's last cell may be wider than its column; it then gets no gap, and the
            // subtraction cannot wrap.
            const std::string gap(width[i] > cells[i].size() ? width[i] - cells[i].size() : 0, ' ');
            if (i > 0) text += "  ";
            if (columns[i].right) text += gap + cells[i];
            else text += last ? cells[i] : cells[i] + gap;
        }
        return text + "\n";
    };
    std::vector<std::string> heads;
    for (const TextColumn& c : columns) heads.push_back(c.head);
    std::string table = line(heads);
    for (const std::vector<std::string>& row : rows) table += line(row);
    return table;
}

}  // namespace pixpower
