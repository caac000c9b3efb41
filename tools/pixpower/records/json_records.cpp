// Records as json: an array of objects, groups as objects, nested records as arrays.
#include "tools/pixpower/records/records.h"
#include "tools/pixpower/base/json_text.h"

namespace pixpower {
namespace {

nlohmann::ordered_json objectOf(const Record& record) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    for (const Field& f : record) {
        if (f.rows) {
            nlohmann::ordered_json rows = nlohmann::ordered_json::array();
            for (const Record& row : *f.rows) rows.push_back(objectOf(row));
            object[f.name] = rows;
        } else if (f.jsonOmitsNull && f.value.is_object()) {
            nlohmann::ordered_json members = nlohmann::ordered_json::object();
            for (const auto& member : f.value.items()) {
                if (!member.value().is_null()) members[member.key()] = member.value();
            }
            object[f.name] = members;
        } else if (!(f.jsonOmitsNull && f.value.is_null())) {
            object[f.name] = f.value;
        }
    }
    return object;
}

}  // namespace

void writeJsonRecords(std::ostream& out, const Records& r) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const Record& record : r.records) list.push_back(objectOf(record));
    // Invalid UTF-8 in a file name is replaced rather than refused.
    out << jsonText(list) << "\n";
}

void writeJsonDocument(std::ostream& out, const nlohmann::ordered_json& document) { out << jsonText(document) << "\n"; }

}  // namespace pixpower
