#pragma once

#include <functional>
#include <ostream>

#include "tools/pixpower/records/records.h"

namespace pixpower {

// The formats every report comes in: a table rounded for people, csv and json exact, and
// for reports of records a Markdown table (rounded, for a CI summary).
enum class Format { Table, Csv, Json, Markdown };

// What a report is written from: its table for people, its records for the exact formats,
// or (a report that is one object rather than a list) its json document, which the one json
// writer writes. A command offers only the formats its report has (--format).
struct FormatWriters {
    std::function<void(std::ostream&)> table;
    std::function<Records()> records;
    std::function<nlohmann::ordered_json()> document = nullptr;
};

// The one place a report's format is chosen: `format` of the report, on `out`.
void writeInFormat(std::ostream& out, Format format, const FormatWriters& writers);

}  // namespace pixpower
