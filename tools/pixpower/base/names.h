#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace pixpower {

// An enum's values and the names the command line and the reports give them, in one
// table: a name for each value, the value for each name.
template <typename Enum>
struct Named {
    Enum value;
    const char* name;
};

template <typename Enum, size_t N>
const char* nameOf(const Named<Enum> (&table)[N], Enum value) {
    for (const Named<Enum>& entry : table) {
        if (entry.value == value) return entry.name;
    }
    return "";
}

template <typename Enum, size_t N>
std::optional<Enum> valueNamed(const Named<Enum> (&table)[N], const std::string& name) {
    for (const Named<Enum>& entry : table) {
        if (name == entry.name) return entry.value;
    }
    return std::nullopt;
}

}  // namespace pixpower
