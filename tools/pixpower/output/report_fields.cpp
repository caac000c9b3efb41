/*
 * Turns parameter records, sample patterns and calibration levels into the text lines and json
 * fields that reports place in their output.
 */
#include "tools/pixpower/output/report_fields.h"

#include "tools/pixpower/base/text_format.h"

namespace pixpower {

// contextLine in the timeline report cuts the 12 characters of "parameters: " off this line, so a
// change to that opening must be made there too.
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

nlohmann::ordered_json calibratedLevels(const CalibrationSource& source) {
    // No levels give json null rather than an empty string; levels 64 and 255 give "64;255".
    if (source.levels.empty()) return nullptr;
    std::string text;
    for (int level : source.levels) text += (text.empty() ? "" : ";") + std::to_string(level);
    return text;
}

std::string fewColumnsNote(const PatternCoverage& c, uint32_t width, uint32_t height) {
    // The empty text here, and the newline that ends the note below, let a caller stream the
    // result without a test of its own.
    if (!coversFewColumns(c, width)) return "";
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    return "note: on " + size + " the " + std::to_string(c.pattern.count) + " samples fall in " +
           std::to_string(c.columns) + " pixel column" + (c.columns == 1 ? "" : "s") +
           "; see pixpower plan --size " + size + "\n";
}

}  // namespace pixpower
