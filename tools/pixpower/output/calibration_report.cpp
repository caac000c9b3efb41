#include "tools/pixpower/output/calibration_report.h"

#include "tools/pixpower/base/text_format.h"
#include "tools/pixpower/calibration/calibration_file.h"
#include "tools/pixpower/estimate/level_params.h"
#include "tools/pixpower/output/report_fields.h"

namespace pixpower {

double relativePercent(double predicted, double measured) { return percentOf(predicted - measured, measured); }

std::string verdictLine(const DeviceVerdict& v) {
    return "in force: " + parametersLine(v.inForce).substr(12) + "; " + (v.kept ? "the device keeps them" : v.reason);
}

std::string javaSide(const CalibrationResult& r) {
    // The levels that have a calibration serve the others, as the saved file's by_level
    // does: a measured level that could not be calibrated takes its neighbours'.
    std::vector<const LevelCalibration*> calibrated;
    std::string missing;
    for (const LevelCalibration& l : r.levels) {
        if (l.chosen() != nullptr) calibrated.push_back(&l);
        else missing += (missing.empty() ? "" : ", ") + std::to_string(l.level);
    }
    std::vector<int> measured;
    for (const LevelCalibration* l : calibrated) measured.push_back(l->level);
    if (measured.empty()) return "";
    const std::vector<std::pair<int, int>> bands = levelBands(measured);
    std::string text;
    for (size_t i = 0; i < calibrated.size(); ++i) {
        const std::string call = "ExtBatteryStats." + nativeSetParamCall(calibrated[i]->chosen()->arguments) + ";";
        const bool last = i + 1 == calibrated.size();
        text += std::string(i == 0 ? (last ? "" : "if") : last ? "else" : "else if");
        if (!last) text += " (level <= " + std::to_string(bands[i].second) + ")";
        text += std::string(text.empty() || text.back() == '\n' ? "" : " ") + call + "  // levels " +
                std::to_string(bands[i].first) + " to " + std::to_string(bands[i].second) + ", calibrated at " +
                std::to_string(calibrated[i]->level) + "\n";
    }
    if (!missing.empty()) text += "// no calibration could be made at level " + missing + "; the nearest calibrated level serves it\n";
    return text;
}

void writeCalibrationReport(std::ostream& out, Format format, const CalibrationResult& result) {
    writeInFormat(out, format,
                  {[&](std::ostream& o) { writeCalibrationTable(o, result); }, nullptr,
                   [&](std::ostream& o) { writeCalibrationJson(o, result); }});
}

}  // namespace pixpower
