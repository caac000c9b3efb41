/*
 * Builds the blank readings file for the panel model as one string: comment lines, the column
 * names, then rows grouped by level. The rows are made first, because the header quotes their
 * number and the measuring time worked out from it. Two fixed lists steer the choice: the levels
 * that get the full set of screens, and the screens asked for at the rest of levelLadder().
 */
#include "tools/pixpower/panel/panel_template.h"

#include <algorithm>

#include "tools/pixpower/calibration/calibration_screens.h"

namespace pixpower {

// Keep each of these on levelLadder() as well: panelTemplate() walks the ladder and only looks
// levels up here, so one that is not on the ladder would be named in the header but get no rows.
const std::vector<int>& panelFullLevels() {
    // Where the integrator's own screens are taken too, and the tone curves' shapes are
    // measured, for the levels between to borrow.
    static const std::vector<int> levels = {255, 128, 26};
    return levels;
}

// The names go into the file as they stand, with no check here against the screen lists, so a
// screen renamed there must be renamed here to match.
const std::vector<std::string>& panelSubset() {
    static const std::vector<std::string> subset = {
        "white",    "black",    "red",      "green",     "blue",      "grey-064",  "grey-128",  "grey-192",
        "red-048",  "red-096",  "red-160",  "green-048", "green-096", "green-160", "blue-048",  "blue-096",
        "blue-160", "yellow",   "cyan",     "magenta",   "white-025pc", "white-050pc"};
    return subset;
}

std::string panelTemplate(uint32_t width, uint32_t height) {
    const std::vector<int>& full = panelFullLevels();
    std::vector<std::string> every;
    // A name found in both lists would get two rows at each full level, since nothing removes
    // duplicates.
    for (const CalibrationScreen& s : calibrationScreens()) every.push_back(s.name);
    for (const CalibrationScreen& s : panelScreens()) every.push_back(s.name);
    size_t rows = 0;
    std::string body;
    for (int level : levelLadder()) {
        const bool all = std::find(full.begin(), full.end(), level) != full.end();
        body += "# level " + std::to_string(level) + (all ? ": every screen\n" : ": the subset\n");
        // The trailing comma leaves the power field empty to be filled in: "white" at level 255
        // gives "white,255,". The count goes up with each row, so the header's total matches the
        // body.
        for (const std::string& name : all ? every : panelSubset()) body += name + "," + std::to_string(level) + ",\n", ++rows;
    }
    std::string levels;
    // Only the first level goes without a separator, which gives "255, 128, 26".
    for (int level : full) levels += (levels.empty() ? "" : ", ") + std::to_string(level);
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
