#pragma once

#include <functional>
#include <ostream>

namespace pixpower {

// The formats every report comes in: a table rounded for people, csv and json exact.
enum class Format { Table, Csv, Json };

// A report's writer for each format it has; a command offers only those (--format).
struct FormatWriters {
    std::function<void(std::ostream&)> table, csv, json;
};

// The one place a report's format is chosen: the writer `format` has, on `out`.
void writeInFormat(std::ostream& out, Format format, const FormatWriters& writers);

}  // namespace pixpower
