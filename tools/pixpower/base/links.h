#pragma once

#include <filesystem>

namespace pixpower {

// `path` with the links at its last component followed, as far as they go (at most 40):
// where a link stands, the name it leads to, made relative to the link's own folder. A
// link that cannot be read ends the walk where it stands.
std::filesystem::path withLinksFollowed(std::filesystem::path path);

}  // namespace pixpower
