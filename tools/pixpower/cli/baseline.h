#pragma once

#include <map>
#include <optional>
#include <string>

namespace pixpower {

// One input of an earlier run, as its json report holds it: a still's figures, or a
// recording's mean powers and length.
struct BaselineEntry {
    std::string file;  // as the report names it
    double sampled = 0, fullScan = 0;
    std::optional<double> panel;
    double seconds = -1;  // a recording's length
};

// The entries of a json report `pixpower --format json` (stills, `recordings` false) or
// `pixpower timeline --format json` (`recordings` true) wrote, by file name without its
// folder. Throws Failure naming the file: not such a report, a figure missing or not a
// number, or two entries of one name (which of them an input is compared with could not be
// told).
std::map<std::string, BaselineEntry> readBaseline(const std::string& path, bool recordings);

// A file's name without its folder, as inputs and baseline entries are matched.
std::string baseName(const std::string& file);

}  // namespace pixpower
