// The Java side calibrate fit prints, compiled and run in a real JVM: at every level it
// hands nativeSetParam the arguments the tool estimates with, and it reads the level as
// the library does.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/tools/support/panel_simulator.h"
#include "tests/tools/support/pixpower_process.h"
#include "tests/tools/support/pixpower_run.h"
#include "tools/pixpower/base/text_format.h"
#include "tools/pixpower/calibration/app_screen.h"
#include "tools/pixpower/input/load_image.h"
#include "tools/pixpower/plot/png_writer.h"

namespace pixpower {
namespace {

// The template's rows at 120x260 read from the gamma panel, at the ladder's levels.
std::string calibrationOf(const TempDir& dir) {
    // The blank measurements.csv and the screen PNGs both come from this run, so the readings
    // below are simulated from the very images the template names.
    const Outcome made = run({"calibrate", "screens", "--size", "120x260", dir.file("screens")});
    EXPECT_EQ(made.status, 0) << made.err;
    const SimulatedPanel panel = curvedLcdPanel();
    std::istringstream rows(fileContents(dir.file("screens/measurements.csv")));
    std::string filled, line;
    while (std::getline(rows, line)) {
        const size_t comma = line.find(',');
        // Only rows still waiting for a power, those ending in a comma, are kept. The empty test
        // has to come first, since line[0] and line.back() rely on there being a character.
        if (line.empty() || line[0] == '#' || line == "screen,level,power" || line.back() != ',') continue;
        const RgbaImage screen = loadImage(dir.file("screens/" + line.substr(0, comma) + ".png"));
        // For "white,255," the comma is at 5, stoi reads 255 and stops at the second comma, and
        // the power is appended straight after that trailing comma to complete the row.
        filled += line + exactDouble(panel.power(screen, std::stoi(line.substr(comma + 1)))) + "\n";
    }
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the fit opens the file.
    std::ofstream(dir.file("readings.csv")) << "# size: 120x260\nscreen,level,power\n" << filled;
    // Besides the report, this leaves cal.json in the caller's folder; the test later estimates
    // from it as the reference for the Java side.
    const Outcome fit = run({"calibrate", "fit", "--by-level", "--format", "json", "--write", dir.file("cal.json"),
                             dir.file("readings.csv")});
    EXPECT_EQ(fit.status, 0) << fit.err;
    return nlohmann::json::parse(fit.out)["java_side"].get<std::string>();
}

TEST(JavaSide, HandsTheLibraryWhatTheToolEstimatesWith) {
    TempDir dir;
    std::string side = calibrationOf(dir);
    ASSERT_FALSE(side.empty());
    // The brightness file, for the test, is one of its own.
    const std::string sysfs = "/sys/class/leds/lcd-backlight/brightness";
    // This must be fatal: with nothing found, replace would be given npos and throw.
    ASSERT_NE(side.find(sysfs), std::string::npos);
    side.replace(side.find(sysfs), sysfs.size(), dir.file("brightness"));
    std::ofstream(dir.file("ExtBatteryStats.java"))
        << "class ExtBatteryStats {\n"
           "    static String last = \"\";\n"
           "    static void nativeSetParam(int s, double a, double b, double c, double d, double e, double f) {\n"
           "        last = s + \" \" + a + \" \" + b + \" \" + c + \" \" + d + \" \" + e + \" \" + f;\n"
           "    }\n"
           "}\n";
    // The printed code becomes members of Side. With an argument, main prints just the level it
    // reads; without one, it goes through all levels in a single JVM, closing the brightness file
    // before each updateCalibration so that the new level is what gets read.
    std::ofstream(dir.file("Side.java"))
        << "public class Side {\n" << side
        << "    public static void main(String[] args) throws Exception {\n"
           "        if (args.length > 0) {\n"
           "            System.out.println(backlightLevel());\n"
           "            return;\n"
           "        }\n"
           "        for (int level = 0; level <= 255; ++level) {\n"
           "            try (java.io.FileWriter w = new java.io.FileWriter(BACKLIGHT)) { w.write(level + \"\\n\"); }\n"
           "            updateCalibration();\n"
           "            System.out.println(level + \" \" + ExtBatteryStats.last);\n"
           "        }\n"
           "    }\n"
           "}\n";
    // With -Werror, a mere lint warning in the printed code fails the test too.
    const Ran compiled = runProgram({JAVAC, "-Xlint:all", "-Werror", "-d", dir.path(), dir.file("Side.java"),
                                     dir.file("ExtBatteryStats.java")});
    ASSERT_EQ(compiled.status, 0) << compiled.output << "\n" << side;
    const Ran ran = runProgram({JAVA, "-cp", dir.path(), "Side"});
    ASSERT_EQ(ran.status, 0) << ran.output;

    ASSERT_NO_THROW(writePng(dir.file("shot.png"), appScreen(120, 260, lightAppTheme())));
    std::istringstream lines(ran.output);
    std::string line;
    int levels = 0;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        int level;
        std::string samples, a[6];
        // The order is nativeSetParam's: the sample count, then self, white, black, red, green and
        // blue, matching names below.
        fields >> level >> samples >> a[0] >> a[1] >> a[2] >> a[3] >> a[4] >> a[5];
        SCOPED_TRACE(line);
        // The Java's doubles, as flags, against the saved calibration at that level.
        std::vector<std::string> flags = {"--samples", samples, "--level", std::to_string(level), "--format", "json"};
        const char* names[] = {"--self", "--white", "--black", "--red", "--green", "--blue"};
        for (int k = 0; k < 6; ++k) flags.insert(flags.end(), {names[k], a[k]});
        flags.push_back(dir.file("shot.png"));
        const Outcome byFlags = run(flags);
        const Outcome byFile = run({"--calibration", dir.file("cal.json"), "--level", std::to_string(level), "--format",
                                    "json", dir.file("shot.png")});
        ASSERT_EQ(byFlags.status, 0) << byFlags.err;
        // The reports are compared without tolerance, so a coefficient that differs enough to
        // change any reported figure fails.
        EXPECT_EQ(withoutCalibrationSource(nlohmann::json::parse(byFlags.out)),
                  withoutCalibrationSource(nlohmann::json::parse(byFile.out)));
        ++levels;
    }
    // Without this count, a Java run that printed nothing would pass.
    EXPECT_EQ(levels, 256);

    // The level as the library reads it: 4 bytes as atoi does, the low 8 bits, 20 without
    // a file.
    const std::pair<const char*, const char*> cases[] = {
        {"255\n", "255"}, {"20\n", "20"}, {"0\n", "0"}, {"1023\n", "255"}, {"300\n", "44"},
        {"  -1\n", "255"}, {"abc", "0"}, {"", "0"}, {"12345", "210"}};
    // For example, 300 - 256 = 44; "12345" is cut to 1234, and 1234 - 4 * 256 = 210; "  -1" fills
    // exactly four bytes, and the low 8 bits of -1 are 255.
    for (const auto& [text, level] : cases) {
        std::ofstream(dir.file("brightness"), std::ios::trunc) << text;
        const Ran read = runProgram({JAVA, "-cp", dir.path(), "Side", "level"});
        EXPECT_EQ(read.output, std::string(level) + "\n") << '"' << text << '"';
    }
    // A missing file differs from an empty one, which read as 0 above.
    std::remove(dir.file("brightness").c_str());
    EXPECT_EQ(runProgram({JAVA, "-cp", dir.path(), "Side", "level"}).output, "20\n");
}

}  // namespace
}  // namespace pixpower
