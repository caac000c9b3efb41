/*
 * Turns one CalibrationResult into its written report and holds the pieces the renderers share:
 * the signed relative error, the one-line verdict and the Java source that applies the recommended
 * arguments on the device. The report writer hands writeInFormat a callback for the table and one
 * for the json, both reading the same result. The Java text is put together from strings, and the
 * table prints it when calibrations are made by level. No state is kept between calls.
 */
#include "tools/pixpower/output/calibration_report.h"

#include "tools/pixpower/base/text_format.h"
#include "tools/pixpower/calibration/calibration_file.h"
#include "tools/pixpower/estimate/level_params.h"
#include "tools/pixpower/records/report_fields.h"

namespace pixpower {

// Signed: positive where the prediction lies above the reading. The reading is the base, so the
// figure has a meaning only for a reading above 0.
double relativePercent(double predicted, double measured) { return percentOf(predicted - measured, measured); }

// The first 12 characters of parametersLine give way to "in force: ", so a change to how that line
// begins must be matched here; substr throws if the line is shorter than that.
std::string verdictLine(const DeviceVerdict& v) {
    return "in force: " + parametersLine(v.inForce).substr(12) + "; " + (v.kept ? "the device keeps them" : v.reason);
}

std::string javaSide(const CalibrationResult& r) {
    const std::vector<std::pair<int, CalibrationArguments>> calibrated = recommendedByLevel(r);
    // The Java code reads LEVELS[0] and ARGUMENTS[0] unconditionally, so it needs at least one
    // calibrated level.
    if (calibrated.empty()) return "";
    std::string missing;
    for (const LevelCalibration& l : r.levels) {
        if (l.chosen() == nullptr) missing += (missing.empty() ? "" : ", ") + std::to_string(l.level);
    }
    std::string levels, arguments;
    for (size_t i = 0; i < calibrated.size(); ++i) {
        // Both lists grow in the same loop, so row i of ARGUMENTS belongs to LEVELS[i]. The order
        // self, white, black, red, green, blue must stay that of a[0] to a[5] in the
        // nativeSetParam call below.
        const CalibrationArguments& a = calibrated[i].second;
        levels += (i == 0 ? "" : ", ") + std::to_string(calibrated[i].first);
        arguments += "    {" + exactDouble(a.self) + ", " + exactDouble(a.white) + ", " + exactDouble(a.black) + ", " +
                     exactDouble(a.red) + ", " + exactDouble(a.green) + ", " + exactDouble(a.blue) + "}" +
                     (i + 1 == calibrated.size() ? "" : ",") + "  // level " + std::to_string(calibrated[i].first) + "\n";
    }
    // argumentsAt needs LEVELS ascending, an order taken over from recommendedByLevel. With levels
    // 50 and 100, level 75 gives t = 0.5, halfway between the two rows; without the cast to double
    // the division would give 0. calibratedLevel starts at -1, which a level masked to 0..255
    // cannot equal, so the first call sets the parameters. A file that holds 300 gives 300 & 0xff
    // = 44. SAMPLES is the first level's and serves them all.
    std::string text =
        "// Call updateCalibration() whenever the backlight may have changed (a brightness\n"
        "// observer, or before each nativeGetPixPower): it hands the library the calibration of\n"
        "// the level it reads, as pixpower estimates at that level.\n"
        "private static final String BACKLIGHT = \"/sys/class/leds/lcd-backlight/brightness\";\n"
        "private static final int SAMPLES = " + std::to_string(calibrated.front().second.sampling) + ";\n"
        "// The calibrated levels, and each one's self, white, black, red, green and blue.\n"
        "private static final int[] LEVELS = {" + levels + "};\n"
        "private static final double[][] ARGUMENTS = {\n" + arguments + "};\n"
        "private static int calibratedLevel = -1;\n"
        "\n"
        "static void updateCalibration() {\n"
        "    int level = backlightLevel();\n"
        "    if (level == calibratedLevel) return;\n"
        "    calibratedLevel = level;\n"
        "    double[] a = argumentsAt(level);\n"
        "    ExtBatteryStats.nativeSetParam(SAMPLES, a[0], a[1], a[2], a[3], a[4], a[5]);\n"
        "}\n"
        "\n"
        "// Between two calibrated levels each argument is interpolated linearly; beyond them the\n"
        "// nearest level's stand.\n"
        "static double[] argumentsAt(int level) {\n"
        "    if (level <= LEVELS[0]) return ARGUMENTS[0];\n"
        "    for (int i = 0; i + 1 < LEVELS.length; ++i) {\n"
        "        if (level == LEVELS[i]) return ARGUMENTS[i];\n"
        "        if (level < LEVELS[i + 1]) {\n"
        "            double t = (double) (level - LEVELS[i]) / (LEVELS[i + 1] - LEVELS[i]);\n"
        "            double[] a = new double[6];\n"
        "            for (int k = 0; k < 6; ++k) a[k] = ARGUMENTS[i][k] + (ARGUMENTS[i + 1][k] - ARGUMENTS[i][k]) * t;\n"
        "            return a;\n"
        "        }\n"
        "    }\n"
        "    return ARGUMENTS[LEVELS.length - 1];\n"
        "}\n"
        "\n"
        "// The level as the library reads it: at most 4 bytes of the file as a decimal number,\n"
        "// its low 8 bits (a brightness file that goes past 255 wraps); 20 where it cannot be opened.\n"
        "static int backlightLevel() {\n"
        "    byte[] text = new byte[4];\n"
        "    int n;\n"
        "    try (java.io.FileInputStream in = new java.io.FileInputStream(BACKLIGHT)) {\n"
        "        n = Math.max(in.read(text), 0);\n"
        "    } catch (java.io.IOException e) {\n"
        "        return 20;\n"
        "    }\n"
        "    int i = 0, sign = 1, value = 0;\n"
        "    while (i < n && (text[i] == ' ' || (text[i] >= '\\t' && text[i] <= '\\r'))) ++i;\n"
        "    if (i < n && (text[i] == '+' || text[i] == '-')) sign = text[i++] == '-' ? -1 : 1;\n"
        "    while (i < n && text[i] >= '0' && text[i] <= '9') value = value * 10 + (text[i++] - '0');\n"
        "    return (sign * value) & 0xff;\n"
        "}\n";
    if (!missing.empty()) text += "// no calibration could be made at level " + missing + "; the calibrated levels serve it\n";
    return text;
}

// The null stands for the form this report does not offer. The callbacks hold result by reference,
// so they must run before this call returns.
void writeCalibrationReport(std::ostream& out, Format format, const CalibrationResult& result) {
    writeInFormat(out, format,
                  {[&](std::ostream& o) { writeCalibrationTable(o, result); }, nullptr,
                   [&] { return calibrationJsonDocument(result); }});
}

}  // namespace pixpower
