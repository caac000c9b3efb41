/*
 * Turns the figures of a finished calibration into sentences for whoever ran it, without changing
 * the result. It goes through the measured levels first, judging the recommended candidate of
 * each, and then through the levels predicted from their neighbours. The checks on a level are
 * independent, so one level can give several warnings, but a level with no recommended candidate
 * gives just that one.
 */
#include "tools/pixpower/calibration/calibration_warnings.h"

#include <algorithm>

#include "tools/pixpower/base/text_format.h"

namespace pixpower {
namespace {

std::string screensText(size_t n) { return std::to_string(n) + " screen" + (n == 1 ? "" : "s"); }

// The content error is far above the template's when it passes twice theirs and a point.
bool farAbove(double content, double templ) { return content > 2 * templ + 1; }

}  // namespace

std::vector<std::string> calibrationWarnings(const CalibrationResult& r) {
    std::vector<std::string> warnings;
    for (const LevelCalibration& l : r.levels) {
        const CalibrationCandidate* c = l.chosen();
        const std::string at = "at level " + std::to_string(l.level) + ": ";
        if (c == nullptr) {
            warnings.push_back(at + "no calibration could be made from the readings there");
            // The checks below read through `c`, so a level without a candidate has to end here.
            continue;
        }
        // A refused calibration can still be the recommended one: calibrateAtLevel falls back on
        // the device's own when nothing better is left.
        if (!c->verdict.kept) warnings.push_back(at + "the recommended calibration is refused by the device (" + c->verdict.reason + ")");
        // What follows compares or counts the integrator's own screens, so it has no meaning at a
        // level without them.
        if (l.contentScreens == 0) continue;
        if (l.contentScreens < kFirmContentScreens) {
            warnings.push_back(at + "only " + screensText(l.contentScreens) +
                               " of your own make the held-out figure loose; a few dozen make it firm");
        }
        // calibrateAtLevel leaves this set just where the colour spread is small and the content
        // screens alone would pick another candidate, so its presence is the whole condition.
        if (l.preferredOnContent) {
            warnings.push_back(at + "your screens barely differ in colour (their channel averages spread " +
                               parameterText(l.colourSpread) + " of 255, median), so a fit to them cannot tell red, green "
                               "and blue apart: the " + candidateName(l.candidates[*l.preferredOnContent].kind) +
                               " would have won on them alone, and it is not recommended; add screens of strong colour "
                               "(photographs, coloured apps and games) to the content rows");
        }
        const ErrorStats& t = c->templateResiduals;
        // A template median of 3 puts the bar at 7. The added point matters when the template fits
        // almost exactly: at 0.1 the bar is 1.2, not 0.2.
        if (t.count > 0 && c->heldOut.count > 0 && farAbove(c->heldOut.median, t.median)) {
            warnings.push_back(at + "on your screens the calibration is " + percent(c->heldOut.median) +
                               " off (median, held out) where the template's screens are " + percent(t.median) +
                               ": uniform screens cannot show what averaging the channels before squaring does "
                               "to mixed content; the figure on your screens is the one to trust");
        }
    }
    for (const CalibrationResult::LevelOut& out : r.betweenByLevel) {
        if (out.errors.count == 0 || out.own.count == 0 || !farAbove(out.errors.median, out.own.median)) continue;
        const std::vector<int> measured = r.measuredLevels();
        const auto it = std::find(measured.begin(), measured.end(), out.level);
        // With 50, 120 and 255 measured in that order, level 120 names 50 and 255. At either end
        // of the list the level itself stands in for the neighbour it lacks.
        const int below = it == measured.begin() ? out.level : *(it - 1), above = it + 1 == measured.end() ? out.level : *(it + 1);
        warnings.push_back("between levels " + std::to_string(below) + " and " + std::to_string(above) +
                           " the ladder leaves a gap: served by them, level " + std::to_string(out.level) + " is " +
                           percent(out.errors.median) + " off (median) where its own calibration is " +
                           percent(out.own.median) + "; levels between measured ones are as far off, so measure more "
                           "levels there");
    }
    return warnings;
}

}  // namespace pixpower
