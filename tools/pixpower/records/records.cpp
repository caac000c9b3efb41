/*
 * Builds the two compound kinds of Field, leaving what each does not use at its default.
 */
#include "tools/pixpower/records/records.h"

#include <utility>

namespace pixpower {

Field group(const std::string& name, nlohmann::ordered_json members, const std::string& csvPrefix) {
    Field f;
    f.name = name;
    f.value = std::move(members);
    f.csvPrefix = csvPrefix;
    return f;
}

Field nested(const std::string& name, std::vector<Record> rows) {
    Field f;
    f.name = name;
    // Even an empty list marks the field as nested to the writers.
    f.rows = std::move(rows);
    return f;
}

}  // namespace pixpower
