/*
 * Turns parameters, sample coverage, calibration and error figures into the wording and json
 * groups that reports share. The text functions return finished lines or fragments; the json ones
 * return objects with fixed keys, or null where there is nothing to tell. Null rather than a
 * missing key matters to the record writers, which take their columns from the members present.
 */
#include "tools/pixpower/records/report_fields.h"

#include <cmath>

#include "tools/pixpower/base/text_format.h"
#include "tools/pixpower/estimate/frame_estimate.h"

namespace pixpower {

std::string parametersLine(const zelolun::PixPowerParams& p) {
    return "parameters: sampling " + std::to_string(p.sampling) + ", self " + parameterText(p.self) +
           ", r " + parameterText(p.r) + ", g " + parameterText(p.g) + ", b " + parameterText(p.b) +
           ", mix " + parameterText(p.mix);
}

nlohmann::ordered_json parametersJson(const zelolun::PixPowerParams& p) {
    return {{"sampling", p.sampling}, {"self", p.self}, {"r", p.r},
            {"g", p.g},               {"b", p.b},       {"mix", p.mix}};
}

nlohmann::ordered_json patternJson(const PatternCoverage& c) {
    return {{"first", c.pattern.first}, {"step", c.pattern.step}, {"count", c.pattern.count},
            {"columns", c.columns},      {"fallback", c.fallback}};
}

// Joined into one string rather than an array, because the csv and Markdown writers give an array
// inside a group no column; levels 160 and 255 become "160;255".
nlohmann::ordered_json calibratedLevels(const CalibrationSource& source) {
    if (source.levels.empty()) return nullptr;
    std::string text;
    for (int level : source.levels) text += (text.empty() ? "" : ";") + std::to_string(level);
    return text;
}

namespace {

std::string sizeText(const std::pair<uint32_t, uint32_t>& size) {
    return std::to_string(size.first) + "x" + std::to_string(size.second);
}

}  // namespace

// Any kind other than "defaults" and "flags" is described as a file. The word "made" is written
// once if a size or measured levels are known, and each then adds its own part.
std::string calibrationLine(const CalibrationSource& s) {
    if (s.kind == "defaults") {
        return "calibration: the device's built-in defaults, so absolute figures and savings depend on the panel "
               "(pixpower calibrate measures yours: docs/calibration.md)";
    }
    if (s.kind == "flags") return "calibration: as the flags give it";
    std::string line = "calibration: " + printable(s.file);
    if (s.size || !s.measured.empty()) line += ", made";
    if (s.size) line += " for " + sizeText(*s.size);
    if (!s.measured.empty()) line += " at level" + std::string(s.measured.size() > 1 ? "s " : " ") + levelList(s.measured, ", ");
    if (!s.levelText.empty()) line += "; " + s.levelText;
    return line;
}

nlohmann::ordered_json calibrationJson(const CalibrationSource& s) {
    const nlohmann::ordered_json none(nullptr);
    // "levels" here are the measured ones, not the source's `levels` that calibratedLevels writes.
    return {{"source", s.kind},
            {"file", s.kind == "file" ? nlohmann::ordered_json(s.file) : none},
            {"size", s.size ? nlohmann::ordered_json(sizeText(*s.size)) : none},
            {"levels", s.measured.empty() ? none : nlohmann::ordered_json(levelList(s.measured, ";"))}};
}

std::string fewColumnsText(const PatternCoverage& c, uint32_t width, uint32_t height) {
    if (!coversFewColumns(c, width)) return "";
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    return "on " + size + " the " + std::to_string(c.pattern.count) + " samples fall in " + std::to_string(c.columns) +
           " pixel column" + (c.columns == 1 ? "" : "s") + "; see pixpower plan --size " + size;
}

// The empty text is the signal that there is nothing to note, so the prefix and line end are added
// only to a real one.
std::string fewColumnsNote(const PatternCoverage& c, uint32_t width, uint32_t height) {
    const std::string text = fewColumnsText(c, width, height);
    return text.empty() ? "" : "note: " + text + "\n";
}

nlohmann::ordered_json errorStatsJson(const ErrorStats& e) {
    if (e.count == 0) return nullptr;
    return {{"median_error_percent", e.median}, {"p95_error_percent", e.p95}, {"max_error_percent", e.max}};
}

std::string changeAgainst(double value, double first) {
    const double d = value - first;
    // Only the plus is added here, zero included: a negative difference brings its own sign.
    return (d >= 0 ? "+" : "") + significant(d) + " (" + changeText(changePercent(value, first)) + ")";
}

nlohmann::ordered_json changePercentJson(double value, double first) {
    const double percent = changePercent(value, first);
    // NaN marks an undefined change and has no json spelling; as a real null it also passes the
    // writers' is_null tests and gives an empty cell.
    return std::isnan(percent) ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(percent);
}

}  // namespace pixpower
