#pragma once

#include <string>
#include <vector>

namespace pixpower {

// A table for people to read: each column as wide as its widest cell, two spaces between,
// numbers' columns aligned on the right. A row of fewer cells ends in its last one, unpadded
// (a level with no figures and the reason why, say).
struct TextColumn {
    std::string head;
    bool right = false;
};

std::string textTable(const std::vector<TextColumn>& columns, const std::vector<std::vector<std::string>>& rows,
                      const std::string& indent);

}  // namespace pixpower
