#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace pixpower {

// Every json the tool writes, as text. A string that is not UTF-8 (a file's name, which
// is bytes) has its bad bytes replaced, where a plain dump would throw.
template <class Json>
std::string jsonText(const Json& doc, int indent = 2) {
    return doc.dump(indent, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace pixpower
