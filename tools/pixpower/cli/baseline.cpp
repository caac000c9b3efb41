/*
 * Reads an earlier run's json report into a map of its inputs' figures, keyed by file name without
 * the folder. readBaseline checks each entry from the outside in, its file name, then its kind,
 * then its figures through numberAt, and throws at the first thing that does not fit, so no partly
 * read baseline gets out. matchBaseline looks inputs up with the same baseName, so both sides must
 * go on using it.
 */
#include "tools/pixpower/cli/baseline.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>

#include "tools/pixpower/base/failure.h"
#include "tools/pixpower/base/text_format.h"
#include "tools/pixpower/calibration/calibration_file.h"
#include "tools/pixpower/input/text_file.h"

namespace pixpower {
namespace {

// Reports of many inputs with every frame of a long recording run to a few hundred MiB;
// a baseline is read whole, so it is bounded.
constexpr long kMaxBaselineBytes = 256L << 20;

// The order of the tests matters: operator[] on a const json object needs the key to be there, and
// get<double>() on something that is no number would throw the json library's error instead of a
// Failure.
double numberAt(const std::string& path, const nlohmann::json& object, const char* key, const std::string& where) {
    if (!object.is_object() || !object.contains(key) || !object[key].is_number() ||
        !std::isfinite(object[key].get<double>())) {
        throw Failure(path, where + " has no number \"" + key + "\"");
    }
    return object[key].get<double>();
}

}  // namespace

std::string baseName(const std::string& file) { return std::filesystem::path(file).filename().string(); }

std::map<std::string, BaselineEntry> readBaseline(const std::string& path, bool recordings) {
    const nlohmann::json report = parseWithoutDuplicates(path, readTextFile(path, "a json report", kMaxBaselineBytes));
    const std::string kind = recordings ? "pixpower timeline --format json" : "pixpower --format json";
    if (!report.is_array()) throw Failure(path, "is no report " + kind + " wrote (a json array of its inputs)");
    std::map<std::string, BaselineEntry> entries;
    for (size_t i = 0; i < report.size(); ++i) {
        const std::string where = "entry " + std::to_string(i + 1);
        const nlohmann::json& e = report[i];
        if (!e.is_object() || !e.contains("file") || !e["file"].is_string()) throw Failure(path, where + " names no \"file\"");
        // A "summary" alone marks a recording. Once the kinds are known to agree, e["summary"]
        // below is sure to exist when recordings are read.
        const bool isRecording = e.contains("summary");
        if (isRecording != recordings) {
            throw Failure(path, where + " is of " + (isRecording ? "a recording" : "a still") + ": the baseline of " +
                                    (recordings ? "recordings" : "stills") + " is what " + kind + " wrote");
        }
        BaselineEntry entry;
        entry.file = e["file"].get<std::string>();
        const nlohmann::json& figures = recordings ? e["summary"] : e;
        entry.sampled = numberAt(path, figures, recordings ? "mean_sampled" : "sampled", where);
        entry.fullScan = numberAt(path, figures, recordings ? "mean_full_scan" : "full_scan", where);
        const char* panel = recordings ? "mean_panel" : "panel";
        // A missing panel figure is allowed and leaves `panel` empty; one that is there but is no
        // finite number still throws.
        if (figures.contains(panel)) entry.panel = numberAt(path, figures, panel, where);
        // A still keeps the default of -1, which lengthsText takes as having no length.
        if (recordings) entry.seconds = numberAt(path, figures, "duration_seconds", where);
        const std::string name = baseName(entry.file);
        // a/home.png and b/home.png both come down to home.png, so the second is refused here.
        if (!entries.emplace(name, entry).second) {
            throw Failure(path, where + ": two entries are called " + printable(name) +
                                    "; which one an input of that name is compared with cannot be told");
        }
    }
    return entries;
}

}  // namespace pixpower
