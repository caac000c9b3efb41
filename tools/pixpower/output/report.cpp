#include "tools/pixpower/output/report.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <set>

#include "tools/pixpower/output/report_fields.h"
#include "tools/pixpower/base/text_format.h"

namespace pixpower {
namespace {

void writeTable(std::ostream& out, const zelolun::PixPowerParams& p, int level,
                const std::vector<ImageEstimate>& estimates, const CalibrationSource& source) {
    if (estimates.empty()) return;
    out << parametersLine(p) << ", level " << level << "\n";
    if (!source.levels.empty()) out << "calibration: " << printable(source.text) << "\n";
    size_t fileWidth = 4;
    for (const ImageEstimate& e : estimates) fileWidth = std::max(fileWidth, std::min<size_t>(printable(e.file).size(), 200));
    auto row = [&](const std::string& file, const std::string& size, const std::string& sampled,
                   const std::string& full, const std::string& difference) {
        char line[256];
        snprintf(line, sizeof(line), " %11s %10s %10s %10s\n", size.c_str(), sampled.c_str(),
                 full.c_str(), difference.c_str());
        out << file << std::string(fileWidth - std::min(file.size(), fileWidth), ' ') << line;
    };
    row("file", "size", "sampled", "full scan", "difference");
    std::set<std::pair<uint32_t, uint32_t>> fewColumns;
    for (const ImageEstimate& e : estimates) {
        row(printable(e.file), std::to_string(e.width) + "x" + std::to_string(e.height), significant(e.sampled),
            significant(e.fullScan), signedPercent(e.differencePercent));
        if (coversFewColumns(e.coverage, e.width)) {
            fewColumns.insert({e.width, e.height});
        }
    }
    for (const ImageEstimate& e : estimates) {
        if (fewColumns.erase({e.width, e.height}) == 1) out << fewColumnsNote(e.coverage, e.width, e.height);
    }
}

// Json leaves calibrated_levels out where no calibration made level by level is in force.
Field parametersGroup(const nlohmann::ordered_json& parameters) {
    Field f = group("parameters", parameters);
    f.jsonOmitsNull = true;
    return f;
}

// One estimate's fields, for every exact format.
Record estimateRecord(const ImageEstimate& e, const zelolun::PixPowerParams& p, int level, const CalibrationSource& source) {
    nlohmann::ordered_json parameters = parametersJson(p);
    parameters["level"] = level;
    parameters["calibrated_levels"] = calibratedLevels(source);
    return {
        {"file", e.file},
        {"width", e.width},
        {"height", e.height},
        {"sampled", e.sampled},
        {"full_scan", e.fullScan},
        {"difference_percent", e.differencePercent},
        parametersGroup(parameters),
        group("pattern", patternJson(e.coverage), "pattern_"),
    };
}

Records estimateRecords(const zelolun::PixPowerParams& p, int level, const std::vector<ImageEstimate>& estimates,
                        const CalibrationSource& source) {
    Records r;
    for (const ImageEstimate& e : estimates) r.records.push_back(estimateRecord(e, p, level, source));
    r.prototype = estimateRecord(ImageEstimate{}, p, level, source);
    return r;
}

}  // namespace

void writeReport(std::ostream& out, Format format, const zelolun::PixPowerParams& p, int level,
                 const std::vector<ImageEstimate>& estimates, const CalibrationSource& source) {
    writeInFormat(out, format,
                  {[&](std::ostream& o) { writeTable(o, p, level, estimates, source); },
                   [&] { return estimateRecords(p, level, estimates, source); }, nullptr});
}

}  // namespace pixpower
