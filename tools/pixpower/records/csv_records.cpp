// Records as csv: one table for each kind of nested record, then the records' own, each
// with a header; numbers exact, text quoted where it must be, nothing for null.
#include <string>

#include "tools/pixpower/base/text_format.h"
#include "tools/pixpower/records/records.h"
#include "tools/pixpower/base/json_text.h"

namespace pixpower {
namespace {

std::string csvValue(const nlohmann::ordered_json& value) {
    if (value.is_null()) return "";
    if (value.is_boolean()) return value.get<bool>() ? "true" : "false";
    if (value.is_number_float()) return exactDouble(value.get<double>());
    if (value.is_string()) return csvField(value.get<std::string>());
    return jsonText(value, -1);
}

bool isColumn(const nlohmann::ordered_json& value) { return !value.is_object() && !value.is_array(); }

// The columns of one record (its nested records aside): names, or the values.
std::string columns(const Record& record, bool names) {
    std::string line;
    auto add = [&](const std::string& cell) { line += (line.empty() ? "" : ",") + cell; };
    for (const Field& f : record) {
        if (f.rows) continue;
        if (f.csvText) {
            add(names ? f.name : csvField(*f.csvText));
        } else if (f.value.is_object()) {
            for (const auto& member : f.value.items()) {
                if (isColumn(member.value())) add(names ? f.csvPrefix + member.key() : csvValue(member.value()));
            }
        } else {
            add(names ? f.name : csvValue(f.value));
        }
    }
    return line;
}

// A nested record of that name, for its table's header: the prototype's, else the first there is.
const Record* nestedShape(const Records& r, const std::string& name) {
    for (const Field& f : r.prototype) {
        if (f.name == name && f.rows && !f.rows->empty()) return &f.rows->front();
    }
    for (const Record& record : r.records) {
        for (const Field& f : record) {
            if (f.name == name && f.rows && !f.rows->empty()) return &f.rows->front();
        }
    }
    return nullptr;
}

}  // namespace

void writeCsvRecords(std::ostream& out, const Records& r) {
    for (const Field& n : r.prototype) {
        if (!n.rows) continue;
        const Record* shape = nestedShape(r, n.name);
        out << r.prototype.front().name << ',' << (shape != nullptr ? columns(*shape, true) : "") << "\n";
        for (const Record& record : r.records) {
            for (const Field& f : record) {
                if (f.name != n.name || !f.rows) continue;
                for (const Record& row : *f.rows) out << csvValue(record.front().value) << ',' << columns(row, false) << "\n";
            }
        }
        out << "\n";
    }
    out << columns(r.prototype, true) << "\n";
    for (const Record& record : r.records) out << columns(record, false) << "\n";
}

}  // namespace pixpower
