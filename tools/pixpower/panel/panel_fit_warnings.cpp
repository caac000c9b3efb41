/*
 * Turns a finished fit into warning sentences appended to fit->warnings, changing nothing else in
 * the fit. It goes from the particular to the general and back: first each usable level's channels
 * and white, then what no level at all provides, then the error on the user's own screens, and
 * last the fitted frame-wide terms that ended at a bound of their search range. fitWith calls it
 * last, because it reads the per-level reports and the pooled held-out errors, which must already
 * be filled in.
 */
#include "tools/pixpower/panel/panel_fit_warnings.h"

#include <algorithm>
#include <string>

#include "tools/pixpower/base/text_format.h"
#include "tools/pixpower/panel/panel_file.h"
#include "tools/pixpower/panel/panel_frame_term.h"

namespace pixpower {

void warnOfGaps(const std::vector<const LevelData*>& usable, const std::map<int, PanelLevelFit>& report,
                const std::map<int, double>& drops, const std::map<int, FrameTerm>& limits, PanelFit* fit) {
    // Both flags come from fit->levels, so those entries must be pushed before this call; with
    // none, both stay false and the two warnings further down are given.
    bool anyDrop = false, anyContent = false;
    for (const PanelLevelFit& r : fit->levels) anyDrop |= r.ownDrop, anyContent |= r.content > 0;
    for (const LevelData* d : usable) {
        const char* names[] = {"red", "green", "blue"};
        for (int c = 0; c < 3; ++c) {
            const size_t points = d->shapePoints(c);
            // Stays 0 for a channel with no readings alone, so that case falls into the first
            // branch below along with a channel whose highest value is, say, 200.
            int top = 0;
            for (const PanelReading* r : d->single[c]) top = std::max(top, rgbOf(*r).c[c]);
            if (top != 255) {
                fit->warnings.push_back(levelWord(d->level) + ": no reading of " + names[c] + " at 255 alone, so its curve "
                                       "is straight lines through what there is, and nothing beyond it");
            } else if (points < 3 && report.at(d->level).shapeFrom < 0) {
                // shapeFrom is one number for the whole level, -1 only when none of its channels
                // borrowed a shape. The lookup throws for a level missing from the report, so each
                // usable level needs an entry.
                fit->warnings.push_back(levelWord(d->level) + ": " + std::to_string(points) + " value" + (points == 1 ? "" : "s") +
                                       " of " + names[c] + " alone and no level with more to take the shape from: its "
                                       "curve is a guessed power law");
            }
        }
        if (d->white == nullptr) fit->warnings.push_back(levelWord(d->level) + " has no reading of white: the frame-wide term is left out there");
    }
    bool anyRich = false;
    for (const LevelData* d : usable) anyRich = anyRich || richLevel(*d);
    // One rich level is enough to silence this, since the other levels can borrow from it.
    if (!anyRich) {
        fit->warnings.push_back("no level has " + std::to_string(kOwnTogether) + " screens of channels lit together "
                               "(yellow, peach, greys...) and " + std::to_string(kOwnShape) + " values of each channel "
                               "alone: the channels-together terms and the curves' shapes rest on what each level has");
    }
    if (!anyDrop) {
        fit->warnings.push_back("no level with the full set of screens has patterns (white-010pc ...) and white: the "
                               "frame-wide term is left out, as if the panel's supply did not sag");
    }
    if (!anyContent) fit->warnings.push_back("no screens of your own among the readings: the model's error on what your users "
                                            "see is not known (add screenshots as rows, see the template)");
    // The count guards against judging an empty set, and the comparison is strict: a median of
    // exactly 3 % passes, 3.1 % warns.
    if (fit->contentHeldOut.count > 0 && fit->contentHeldOut.median > kCannotFollow) {
        fit->warnings.push_back(cannotFollowText(PanelHeldOut{fit->contentHeldOut.count, fit->contentHeldOut.median,
                                                             fit->contentHeldOut.p95}));
    }
    // A frame-wide term at the edge of its range is the range's, not the panel's.
    for (const auto& [level, drop] : drops) {
        // The 1e-3 margin also catches a search that stopped just short of a bound.
        if (drop <= kDropLow + 1e-3 || drop >= kDropHigh - 1e-3) {
            fit->warnings.push_back(levelWord(level) + ": the frame-wide term sits at the edge of its range (" +
                                   rounded(drop, 3) + " of " + rounded(kDropLow, 1) + " to " + rounded(kDropHigh, 1) +
                                   "): the panel's power follows the frame's load in a way the model does not (a "
                                   "brightness limit, a backlight that follows the content?)");
        }
    }
    for (const auto& entry : limits) {
        const int level = entry.first;
        const FrameTerm& f = entry.second;
        // The share past the knee is tested at its low end only: 1 is what a term without a limit
        // carries.
        if (f.knee <= kKneeLow + 1e-3 || f.knee >= kKneeHigh - 1e-3 || f.beyond <= kBeyondLow + 1e-3) {
            fit->warnings.push_back(levelWord(level) + ": the brightness limit sits at the edge of its range (its knee at " +
                                   rounded(f.knee, 2) + " of white's load, " + rounded(f.beyond, 2) +
                                   " of the load past it drawing): the panel's power follows the frame's load in a way "
                                   "the model does not (a backlight that follows the content?)");
        }
    }
}

}  // namespace pixpower
