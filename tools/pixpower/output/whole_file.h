#pragma once

#include <functional>
#include <string>

namespace pixpower {

// Writes a file whole or not at all: `write` fills a new file of the name it is given,
// beside `path`, which then replaces `path` in one rename; `check` may refuse what was
// written by throwing. On any failure the partial file is removed, `path` is as it was, and
// the failure (a Failure naming `path`) goes to the caller.
void writeWholeFile(const std::string& path, const std::function<void(const std::string& temporary)>& write,
                    const std::function<void(const std::string& temporary)>& check = nullptr);

// `text` as a whole file at `path`, the same way.
void writeWholeText(const std::string& path, const std::string& text);

}  // namespace pixpower
