#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace pixpower {

// A report's content for its exact formats, each value named once: csv and json (and any
// format added beside them, in a file of its own) are written from the same records, so
// that a field added to a record is in every format.
struct Field;
using Record = std::vector<Field>;

struct Field {
    Field() = default;
    Field(std::string n, nlohmann::ordered_json v) : name(std::move(n)), value(std::move(v)) {}

    std::string name;
    // A number, text, true or false, null (nothing), or an object: a group, whose members
    // that are not themselves objects or arrays are csv columns named csvPrefix + member.
    nlohmann::ordered_json value;
    std::string csvPrefix;
    // How csv spells the value where not as above (a list in one field).
    std::optional<std::string> csvText;
    // Json leaves the field out when it is null (a group: its members that are null).
    bool jsonOmitsNull = false;
    // Records within this one: an array of objects in json; in csv a table of their own
    // before the main one, each row led by this record's first field.
    std::optional<std::vector<Record>> rows;
};

Field group(const std::string& name, nlohmann::ordered_json members, const std::string& csvPrefix = "");
Field nested(const std::string& name, std::vector<Record> rows);

// A report's records, and one that stands for them all (default values) so that a format
// with a header can write it when there is no record.
struct Records {
    std::vector<Record> records;
    Record prototype;
};

// The writers of the exact formats, one file each.
void writeCsvRecords(std::ostream& out, const Records& records);
void writeJsonRecords(std::ostream& out, const Records& records);
// A report that is one object: as json, as every json is written.
void writeJsonDocument(std::ostream& out, const nlohmann::ordered_json& document);
void writeMarkdownRecords(std::ostream& out, const Records& records);

}  // namespace pixpower
