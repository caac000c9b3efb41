/*
 * Holds the screens and levels the panel model is measured at, draws the banded patterns, and
 * writes the readings file to fill in. panelTemplate joins the lists: for each level of the ladder
 * it writes a row for every screen or for the subset only, then puts the instructions on top.
 * Screens are tied together by name alone, so a name changed in panelScreens has to change in
 * panelSubset too. The lists are local statics, built on first use and handed out by reference.
 */
#include "tools/pixpower/calibration/panel_screens.h"

#include "tools/pixpower/calibration/calibration_screens.h"

#include <algorithm>

#include "tools/pixpower/calibration/app_screen.h"

namespace pixpower {
namespace {

// Pads with zeros to three digits so that names sort by value: 8 takes both zeros, 48 becomes 048
// and 128 takes none. Meant for 0 to 999.
std::string threeDigits(int v) { return (v < 100 ? "0" : "") + std::string(v < 10 ? "0" : "") + std::to_string(v); }

}  // namespace

const std::vector<CalibrationScreen>& panelScreens() {
    // The lambda is called on the spot, so the list is filled once, on the first call, and is
    // const from then on.
    static const std::vector<CalibrationScreen> screens = [] {
        std::vector<CalibrationScreen> s;
        // Each channel alone: the tone curve, denser where it bends most.
        const char* channels[] = {"red", "green", "blue"};
        for (int c = 0; c < 3; ++c) {
            for (int v : {24, 48, 72, 96, 128, 160, 192, 224}) {
                const uint8_t on = static_cast<uint8_t>(v);
                // Only channel c gets the value: c = 1 with v = 48 gives {0, 48, 0}, named
                // green-048.
                const Colour colour{c == 0 ? on : uint8_t{0}, c == 1 ? on : uint8_t{0}, c == 2 ? on : uint8_t{0}};
                s.push_back({std::string(channels[c]) + "-" + threeDigits(v), true, colour, false});
            }
        }
        s.push_back({"grey-016", true, {16, 16, 16}, false});
        // Two channels lit together at equal values, and channels at unequal ones.
        for (int v : {128, 192}) {
            const uint8_t on = static_cast<uint8_t>(v);
            s.push_back({"yellow-" + threeDigits(v), true, {on, on, 0}, false});
            s.push_back({"cyan-" + threeDigits(v), true, {0, on, on}, false});
            s.push_back({"magenta-" + threeDigits(v), true, {on, 0, on}, false});
        }
        // Two or three channels lit at different values, which the equal pairs above cannot show:
        // lime mixes 128 with 255, moss has 96, 128 and 64.
        const CalibrationScreen unequal[] = {
            {"lime", true, {128, 255, 0}, false},   {"rose", true, {255, 0, 128}, false},
            {"azure", true, {0, 128, 255}, false},  {"violet", true, {128, 0, 255}, false},
            {"spring", true, {0, 255, 128}, false}, {"peach", true, {255, 192, 128}, false},
            {"sky", true, {128, 192, 255}, false},  {"moss", true, {96, 128, 64}, false},
            {"plum", true, {160, 64, 128}, false},
        };
        s.insert(s.end(), std::begin(unequal), std::end(unequal));
        // Patterns: white on a tenth to three quarters of the screen, and a grey on half.
        for (int percent : {10, 25, 50, 75}) {
            // Keep the percents multiples of 5: bandedScreen lights whole rows of 20, so 10, 25,
            // 50 and 75 become 2, 5, 10 and 15 rows exactly.
            s.push_back({"white-" + threeDigits(percent) + "pc", false, {255, 255, 255}, false, percent});
        }
        s.push_back({"grey-160-050pc", false, {160, 160, 160}, false, 50});
        return s;
    }();
    return screens;
}

RgbaImage bandedScreen(uint32_t width, uint32_t height, Colour colour, int percent) {
    RgbaImage image = uniformScreen(width, height, Colour{0, 0, 0});
    Canvas canvas(image);
    // The division rounds down, so 12 percent lights 2 rows of 20, as 10 does. The clamp keeps at
    // least one row lit below 5 percent and stops at all 20 from 100 up.
    const int64_t lit = std::max(1, std::min(20, percent / 5));
    // The share is exact only when the height is a multiple of 20: 50 rows at 50 percent light
    // rows 0 to 9, 20 to 29 and 40 to 49, which is 30 of 50.
    for (int64_t y = 0; y < int64_t{height}; y += 20) canvas.fill(0, y, width, y + lit, colour);
    return image;
}

// panelTemplate looks the ladder's levels up in this list. A level that is not on the ladder would
// get no rows, though the instructions would still name it.
const std::vector<int>& panelFullLevels() {
    // Where the integrator's own screens are taken too, and the tone curves' shapes are
    // measured, for the levels between to borrow.
    static const std::vector<int> levels = {255, 128, 26};
    return levels;
}

const std::vector<std::string>& panelSubset() {
    // Written out by hand and copied into the template as they are: the names must be spelled as
    // the screen lists build them, with three digits and "pc" for a pattern.
    static const std::vector<std::string> subset = {
        "white",    "black",    "red",      "green",     "blue",      "grey-064",  "grey-128",  "grey-192",
        "red-048",  "red-096",  "red-160",  "green-048", "green-096", "green-160", "blue-048",  "blue-096",
        "blue-160", "yellow",   "cyan",     "magenta",   "white-025pc", "white-050pc"};
    return subset;
}

std::string panelTemplate(uint32_t width, uint32_t height) {
    const std::vector<int>& full = panelFullLevels();
    std::vector<std::string> every;
    for (const CalibrationScreen& s : calibrationScreens()) every.push_back(s.name);
    for (const CalibrationScreen& s : panelScreens()) every.push_back(s.name);
    size_t rows = 0;
    std::string body;
    // The body is built before the instructions because they state its row count and measuring
    // time.
    for (int level : levelLadder()) {
        const bool all = std::find(full.begin(), full.end(), level) != full.end();
        body += "# level " + std::to_string(level) + (all ? ": every screen\n" : ": the subset\n");
        // A row such as "red-048,255," ends in an empty power, which parseMeasurements takes as
        // not measured yet. The comma operator counts the row in the same statement, so level
        // headings are not counted.
        for (const std::string& name : all ? every : panelSubset()) body += name + "," + std::to_string(level) + ",\n", ++rows;
    }
    std::string levels;
    for (int level : full) levels += (levels.empty() ? "" : ", ") + std::to_string(level);
    // Every line of instructions has to start with '#', or parseMeasurements would take it for a
    // reading. The "# size:" line near the end is the one it reads back, into Measurements::size,
    // so its form must keep matching the pattern there.
    return "# Power-monitor readings for pixpower calibrate panel (and calibrate fit, which takes the\n"
           "# same file): one row a screen, in one unit (mW, say).\n"
           "# How to measure: fix the backlight at the level of the row (turn off adaptive brightness),\n"
           "# hold everything else still (CPU idle, radios off, a fixed refresh rate, adaptive colour\n"
           "# off), show the screen full-screen with nothing over it, hold it for 10 s and write down\n"
           "# the mean power over the last 5 s. Leave the power empty for a screen you do not measure.\n"
           "#\n"
           "# The panel model needs each channel alone at several values (red-024 ... red-224, and\n"
           "# red at 255), greys, channels lit together (yellow-128, peach ...), and the patterns\n"
           "# (white-010pc ...: white on part of the screen, for what the frame as a whole does).\n"
           "# Every screen at levels " + levels + ", where the tone curves' shapes are measured; a\n"
           "# subset at the ladder's other levels, which borrow the shapes of the nearest full level.\n"
           "# " + std::to_string(rows) + " rows; in all " + measuringTime(rows) + ".\n"
           "#\n"
           "# Your own screens count most: add a row for each screen your users see most (home, a\n"
           "# feed, settings, a photo, a dark-mode app...; light and dark, a few dozen) at " + levels + ",\n"
           "# named by the path of its screenshot, relative to this file:\n"
           "#   adb exec-out screencap -p > shots/home.png      (taken while the monitor reads it)\n"
           "#   shots/home.png,255,\n"
           "# calibrate panel predicts each of them with a model fitted without it and says that\n"
           "# error.\n"
           "# size: " + std::to_string(width) + "x" + std::to_string(height) + "\nscreen,level,power\n" + body;
}

}  // namespace pixpower
