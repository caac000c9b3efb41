/*
 * Defines the named test screens, draws them, and writes the blank readings file to be filled in.
 * Two fixed lists hold the screens: calibrationScreens for the template and panelScreens for the
 * panel model. calibrationScreen searches both by name, and drawCalibrationScreen turns an entry
 * into a picture of the size asked. The names tie the parts together: measurementsTemplate writes
 * them into rows, and the same spelling must be found again when the rows are read back.
 */
#include "tools/pixpower/calibration/calibration_screens.h"

#include <algorithm>

namespace pixpower {
namespace {

// Pads to three digits, so 8 gives "008", 48 gives "048" and 128 stays as it is. The result is
// part of screen names, so changing the padding would leave rows already written with names that
// are no longer found.
std::string threeDigits(int v) { return (v < 100 ? "0" : "") + std::string(v < 10 ? "0" : "") + std::to_string(v); }

}  // namespace


const std::vector<CalibrationScreen>& calibrationScreens() {
    // Built on the first call and kept until the program ends, so pointers and references to its
    // entries stay valid. The order here is the order of the template's rows at 255.
    static const std::vector<CalibrationScreen> screens = [] {
        std::vector<CalibrationScreen> s = {
            {"white", true, {255, 255, 255}, false}, {"black", true, {0, 0, 0}, false},
            {"red", true, {255, 0, 0}, false},       {"green", true, {0, 255, 0}, false},
            {"blue", true, {0, 0, 255}, false},
        };
        // Makes seven greys, grey-032 to grey-224. The ends of the scale are the black and white
        // above, and 256 would not fit in a uint8_t.
        for (int v = 32; v <= 224; v += 32) {
            const uint8_t g = static_cast<uint8_t>(v);
            s.push_back({"grey-" + std::string(v < 100 ? "0" : "") + std::to_string(v), true, {g, g, g}, false});
        }
        const CalibrationScreen mixed[] = {
            {"yellow", true, {255, 255, 0}, false}, {"cyan", true, {0, 255, 255}, false},
            {"magenta", true, {255, 0, 255}, false}, {"orange", true, {255, 128, 0}, false},
            {"teal", true, {0, 128, 128}, false},
        };
        s.insert(s.end(), std::begin(mixed), std::end(mixed));
        // The colour of these two is not drawn: their picture comes from an app theme, and the
        // last flag picks the dark one.
        s.push_back({"light-app", false, {0, 0, 0}, false});
        s.push_back({"dark-app", false, {0, 0, 0}, true});
        return s;
    }();
    return screens;
}

const std::vector<CalibrationScreen>& panelScreens() {
    static const std::vector<CalibrationScreen> screens = [] {
        std::vector<CalibrationScreen> s;
        // Each channel alone: the tone curve, denser where it bends most.
        const char* channels[] = {"red", "green", "blue"};
        for (int c = 0; c < 3; ++c) {
            // Full brightness is absent because calibrationScreens already has red, green and blue
            // at 255.
            for (int v : {24, 48, 72, 96, 128, 160, 192, 224}) {
                const uint8_t on = static_cast<uint8_t>(v);
                // Only the channel numbered c is lit: for c = 1 and v = 48 the colour is (0, 48,
                // 0), named "green-048".
                const Colour colour{c == 0 ? on : uint8_t{0}, c == 1 ? on : uint8_t{0}, c == 2 ? on : uint8_t{0}};
                s.push_back({std::string(channels[c]) + "-" + threeDigits(v), true, colour, false});
            }
        }
        // Lies one step below the darkest grey of the template, grey-032.
        s.push_back({"grey-016", true, {16, 16, 16}, false});
        // Two channels lit together at equal values, and channels at unequal ones.
        for (int v : {128, 192}) {
            const uint8_t on = static_cast<uint8_t>(v);
            s.push_back({"yellow-" + threeDigits(v), true, {on, on, 0}, false});
            s.push_back({"cyan-" + threeDigits(v), true, {0, on, on}, false});
            s.push_back({"magenta-" + threeDigits(v), true, {on, 0, on}, false});
        }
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
            // The fifth value is the lit share in percent, and being above 0 it sends the screen
            // to bandedScreen when drawn.
            s.push_back({"white-" + threeDigits(percent) + "pc", false, {255, 255, 255}, false, percent});
        }
        s.push_back({"grey-160-050pc", false, {160, 160, 160}, false, 50});
        return s;
    }();
    return screens;
}

RgbaImage bandedScreen(uint32_t width, uint32_t height, Colour colour, int percent) {
    // Starting from black means that just the bands have to be filled in.
    RgbaImage image = uniformScreen(width, height, Colour{0, 0, 0});
    Canvas canvas(image);
    // The picture repeats every 20 rows, so each lit row is worth 5 percent: 10 percent lights 2
    // rows and 75 lights 15. Other values round down, 12 to 2 rows, and the limits keep at least 1
    // row and at most 20 lit. The share is exact when the height is a multiple of 20.
    const int64_t lit = std::max(1, std::min(20, percent / 5));
    for (int64_t y = 0; y < int64_t{height}; y += 20) canvas.fill(0, y, width, y + lit, colour);
    return image;
}

// Names must match exactly and be unique across both lists, as the first match wins. Null is an
// ordinary answer: the readings code then goes on to treat the name as an image path.
const CalibrationScreen* calibrationScreen(const std::string& name) {
    for (const CalibrationScreen& s : calibrationScreens()) {
        if (s.name == name) return &s;
    }
    for (const CalibrationScreen& s : panelScreens()) {
        if (s.name == name) return &s;
    }
    return nullptr;
}

std::string calibrationScreenNames() {
    std::string names;
    for (const CalibrationScreen& s : calibrationScreens()) names += (names.empty() ? "" : ", ") + s.name;
    return names;
}

RgbaImage drawCalibrationScreen(const CalibrationScreen& screen, uint32_t width, uint32_t height) {
    // The order of these tests sorts the screens: uniform first, then those with a lit share, and
    // what is left is drawn as an app.
    if (screen.uniform) return uniformScreen(width, height, screen.colour);
    if (screen.litPercent > 0) return bandedScreen(width, height, screen.colour, screen.litPercent);
    return appScreen(width, height, screen.dark ? darkAppTheme() : lightAppTheme());
}

namespace {

const char kTemplateHead[] =
    "# Power-monitor readings for pixpower calibrate fit: one row a screen, in one unit (mW, say).\n"
    "# How to measure: fix the backlight at the level of the row (turn off adaptive brightness),\n"
    "# show the screen full-screen with nothing over it, hold it for 10 s and write down the mean\n"
    "# power over the last 5 s. Leave the power empty for a screen you do not measure. The five\n"
    "# colours at a level are what the device's calibration takes; the rest show how well the\n"
    "# model fits the panel, and each level gets a calibration of its own (--level, --by-level).\n"
    "#\n"
    "# Your own screens count most: uniform screens cannot show what real content does. Add a row\n"
    "# for each screen your users see most (home, a feed, settings, a photo, a dark-mode app...;\n"
    "# light and dark, a few dozen), named by the path of its screenshot, relative to this file:\n"
    "#   adb exec-out screencap -p > shots/home.png      (taken while the monitor reads it)\n"
    "#   shots/home.png,255,\n"
    "# calibrate fit then picks the calibration with the smallest error on all readings, each\n"
    "# one predicted by a fit made without it, and says that error. Colour matters more than\n"
    "# number: near-grey screens alone cannot tell red, green and blue apart.\n";

}  // namespace

const std::vector<int>& levelLadder() {
    // Phones spend their day between about 10 (a dark room) and 255 (sunlight), auto-
    // brightness moving all along it; a panel's black power and emission follow the level
    // non-linearly, most steeply low down, so the steps shrink towards the bottom (each level
    // about 1.3 to 1.6 times the one below it) and what lies between two measured levels is
    // served well by interpolating between them.
    static const std::vector<int> ladder = {255, 200, 160, 128, 90, 64, 40, 26, 16, 10};
    return ladder;
}

const std::vector<std::string>& ladderScreens() {
    // Each name must be spelt as in calibrationScreens, since these rows are looked up there when
    // the file is read back.
    static const std::vector<std::string> screens = {"white", "black", "red", "green", "blue", "grey-128"};
    return screens;
}

std::string measurementsTemplate(uint32_t width, uint32_t height) {
    size_t rows = 0;
    std::string body;
    // The rows are built before the heading because its text states their number: 19 screens at
    // 255 and 6 at each of 9 lower levels make 73. Each row ends in a comma, leaving the power
    // blank.
    for (const CalibrationScreen& screen : calibrationScreens()) body += screen.name + ",255,\n", ++rows;
    for (int level : levelLadder()) {
        // The loop above has already written 255 with the full list, which includes the ladder's
        // screens; without this skip they would appear twice.
        if (level == 255) continue;
        body += "# level " + std::to_string(level) + "\n";
        for (const std::string& name : ladderScreens()) body += name + "," + std::to_string(level) + ",\n", ++rows;
    }
    const std::string time =
        "#\n# The ladder: every screen at 255, and the five colours and a mid grey at each of the levels\n"
        "# below (" + std::to_string(rows) + " rows), so that the levels between the measured ones are served well.\n"
        "# Your own screens are worth taking at 255, 128 and 26. In all:\n# " + measuringTime(rows) + ".\n";
    return std::string(kTemplateHead) + time + "# size: " + std::to_string(width) + "x" + std::to_string(height) +
           "\nscreen,level,power\n" + body;
}

std::vector<zelolun::ChannelAverages> uniformTemplateScreens() {
    std::vector<zelolun::ChannelAverages> screens;
    for (const CalibrationScreen& screen : calibrationScreens()) {
        // Screens whose averages depend on the picture's size are left out, which leaves 17
        // colours. The panel model's screens are not included.
        if (screen.uniform) screens.push_back(zelolun::ChannelAverages{screen.colour.r, screen.colour.g, screen.colour.b});
    }
    return screens;
}

std::string measuringTime(size_t rows) {
    // About 15 s a row: 10 s held, the change of screen and the writing down.
    auto minutes = [](size_t n) { return std::to_string((n * 15 + 59) / 60); };
    const size_t own = 30 * 3;
    return "about " + minutes(rows) + " minutes at 15 s a row, " + minutes(rows + own) +
           " with 30 screens of your own at three levels";
}

}  // namespace pixpower
