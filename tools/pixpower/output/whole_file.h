#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace pixpower {

// Writes an output whole or not at all, respecting what stands at its name:
// - a symbolic link is followed: its target is written (created where it dangles) and the
//   link stays;
// - a name that is no regular file (a device, a FIFO) is written in place, opened without
//   creating anything, every write checked;
// - otherwise `write` fills a new file of a short name beside it, `check` may refuse it by
//   throwing, and the data is synced and renamed over the name, the folder synced after.
//   An existing file keeps its mode and owner; one its permissions do not let this user
//   write (root included) is refused. Another hard link to it keeps the old contents.
// On any failure the temporary file is removed (on SIGINT, SIGTERM and SIGHUP too), what
// stood at `path` is as it was, and the failure (a Failure naming `path`) goes to the caller.
void writeWholeFile(const std::string& path, const std::function<void(const std::string& temporary)>& write,
                    const std::function<void(const std::string& temporary)>& check = nullptr);

// `text` as a whole file at `path`, the same way.
void writeWholeText(const std::string& path, const std::string& text);

// Throws UsageError when an output (flag, name) would replace one of the run's inputs or
// names the same file as another output: outputs are checked before any work is done.
void refuseOutputsOverInputs(const std::vector<std::pair<std::string, std::string>>& outputs,
                             const std::vector<std::string>& inputs);

}  // namespace pixpower
