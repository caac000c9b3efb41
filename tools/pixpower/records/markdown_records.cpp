// Records as a GitHub-flavoured Markdown table, for a CI job's summary or a pull request's
// comment: a row per record, rounded for people as the tables are; what is the same for a
// whole run (the calibration, the parameters, the sample pattern) left to the exact formats.
#include <set>
#include <string>

#include "tools/pixpower/base/json_text.h"
#include "tools/pixpower/base/text_format.h"
#include "tools/pixpower/records/records.h"

namespace pixpower {
namespace {

// Groups that describe the run rather than the input.
const std::set<std::string> kContext = {"calibration", "parameters", "pattern", "colour"};

struct Column {
    std::string name;
    std::string group;  // empty: a field of the record itself
};

std::string cellText(const std::string& name, const nlohmann::ordered_json& value) {
    if (value.is_null()) return "";
    if (value.is_boolean()) return value.get<bool>() ? "yes" : "no";
    if (value.is_number_float()) {
        const double v = value.get<double>();
        const bool percentage = name.size() > 8 && name.compare(name.size() - 8, 8, "_percent") == 0;
        if (!percentage) return significant(v);
        // A change carries its sign; a size of error does not.
        const bool change = name.find("error") == std::string::npos;
        return change ? signedPercent(v) : percent(v);
    }
    if (value.is_number()) return value.dump();
    // A group's json may hold names that are not UTF-8: replaced, as in every json written.
    std::string text = value.is_string() ? printable(value.get<std::string>()) : jsonText(value, -1);
    // A bar or a line break would end the cell or the row.
    std::string escaped;
    for (char c : text) {
        if (c == '|') escaped += "\\|";
        else if (c == '\n' || c == '\r') escaped += ' ';
        else escaped += c;
    }
    return escaped;
}

const nlohmann::ordered_json* valueOf(const Record& record, const Column& c) {
    for (const Field& f : record) {
        if (f.rows) continue;
        if (c.group.empty() && f.name == c.name && !f.value.is_object()) return &f.value;
        if (!c.group.empty() && f.name == c.group && f.value.is_object() && f.value.contains(c.name)) return &f.value[c.name];
    }
    return nullptr;
}

}  // namespace

void writeMarkdownRecords(std::ostream& out, const Records& r) {
    std::vector<Column> columns;
    for (const Field& f : r.prototype) {
        if (f.rows || kContext.count(f.name)) continue;
        if (!f.value.is_object()) {
            if (!f.value.is_array()) columns.push_back({f.name, ""});
            continue;
        }
        for (const auto& member : f.value.items()) {
            if (!member.value().is_object() && !member.value().is_array()) columns.push_back({member.key(), f.name});
        }
    }
    // A column no record has a value in says nothing.
    std::vector<Column> shown;
    for (const Column& c : columns) {
        for (const Record& record : r.records) {
            const nlohmann::ordered_json* v = valueOf(record, c);
            if (v != nullptr && !v->is_null()) {
                shown.push_back(c);
                break;
            }
        }
    }
    if (shown.empty()) return;
    auto heading = [](const Column& c) { return c.group.empty() || c.group == "summary" ? c.name : c.group + " " + c.name; };
    out << "|";
    for (const Column& c : shown) out << " " << heading(c) << " |";
    out << "\n|";
    for (const Column& c : shown) out << (c.group.empty() && &c == &shown.front() ? " :--- |" : " ---: |");
    out << "\n";
    for (const Record& record : r.records) {
        const nlohmann::ordered_json* over = valueOf(record, Column{"over", "budget"});
        const bool overBudget = over != nullptr && over->is_boolean() && over->get<bool>();
        out << "|";
        for (const Column& c : shown) {
            const nlohmann::ordered_json* v = valueOf(record, c);
            std::string cell = v != nullptr ? cellText(c.name, *v) : "";
            if (&c == &shown.front() && overBudget) cell = "**" + cell + "** (over budget)";
            out << " " << cell << " |";
        }
        out << "\n";
    }
}

}  // namespace pixpower
