/*
 * Derives a device calibration from a panel model in place of a power monitor, then judges it
 * against whatever readings were measured. Control runs in two steps: panelScreensOf turns image
 * files into sampled averages with the panel's power at each level, and deriveFromPanel fits the
 * device's parameters to those powers, one level at a time. Both steps must be given the same
 * levels in the same order, because a screen's powers are looked up by a level's position in that
 * list and not by its value.
 */
#include "tools/pixpower/panel/panel_calibration.h"

#include <algorithm>

#include "tools/pixpower/base/failure.h"
#include "tools/pixpower/calibration/calibration_screens.h"
#include "tools/pixpower/calibration/level_calibration.h"
#include "tools/pixpower/base/text_format.h"
#include "tools/pixpower/estimate/frame_estimate.h"
#include "tools/pixpower/panel/panel_frame.h"
#include "tools/pixpower/input/frame_source.h"

namespace pixpower {

// One bad image stops the whole list: the exception leaves before anything is returned, so a
// caller gets all the screens or none. The screens come back in the order of the files.
std::vector<PanelScreen> panelScreensOf(const std::vector<std::string>& files, const PanelModel& model,
                                        const std::vector<int>& levels, int32_t samples,
                                        const std::optional<std::pair<uint32_t, uint32_t>>& size) {
    std::vector<PanelScreen> screens;
    for (const std::string& file : files) {
        try {
            const SourceFrame frame = readStill(file, true);
            const uint32_t width = static_cast<uint32_t>(frame.frame->width), height = static_cast<uint32_t>(frame.frame->height);
            if (size && (width != size->first || height != size->second)) {
                throw Failure(file, "is " + std::to_string(width) + "x" + std::to_string(height) + ", not the " +
                                        std::to_string(size->first) + "x" + std::to_string(size->second) + " of the phone's screen");
            }
            // One sample count is asked for, so the averages wanted are the first entry. The
            // powers start empty and are filled by the next statement.
            PanelScreen screen{file, frameAverages(*frame.frame, {samples}).sampled[0], {}};
            screen.panel = panelPowers(model, *frame.frame, levels);
            screens.push_back(std::move(screen));
        } catch (const Failure& failure) {
            // The size mismatch above also passes through here, as do failures from reading the
            // image or from the panel model.
            throw failure.about(file);
        }
    }
    return screens;
}

// Both margins must be passed, the fixed point and the factor; they meet at a median of 4. Against
// 2 % the limit is 3 %, not 2.5 %; against 10 % it is 12.5 %, not 11 %. With no figures on either
// side there is nothing to compare, and the answer is false.
bool PanelDerivedLevel::worseThanReadings() const {
    if (!fromReadings || fromReadings->count == 0 || measured.count == 0) return false;
    return measured.median > fromReadings->median + 1 && measured.median > 1.25 * fromReadings->median;
}

// Gives one entry for each level in the order asked, including a level whose fit fails.
std::vector<PanelDerivedLevel> deriveFromPanel(const std::vector<PanelScreen>& screens, const std::vector<int>& levels,
                                               const std::vector<CalibrationReading>& measured, int32_t samples) {
    const std::vector<zelolun::ChannelAverages> templates = uniformTemplateScreens();
    std::vector<PanelDerivedLevel> out;
    for (size_t i = 0; i < levels.size(); ++i) {
        PanelDerivedLevel d;
        d.level = levels[i];
        // The panel's power of each screen stands in for a reading of it.
        std::vector<CalibrationReading> readings;
        for (const PanelScreen& s : screens) readings.push_back(CalibrationReading{s.file, d.level, s.panel[i], s.sampled, true});
        // These pointers look into the vector above, so it must be complete before they are taken:
        // growing it later could move its elements.
        std::vector<const CalibrationReading*> used;
        for (const CalibrationReading& r : readings) used.push_back(&r);
        const std::optional<zelolun::PixPowerParams> params = fitPositive(used, samples, FitError::Relative);
        if (!params) {
            // Such an entry carries the reason and no arguments, and its error figures stay at
            // their defaults.
            d.why = "the screens do not determine the model's five parameters (" + std::to_string(screens.size()) +
                    (screens.size() == 1 ? " screen" : " screens") + "; they need colours of their own)";
            out.push_back(d);
            continue;
        }
        d.arguments = argumentsFor(*params);
        d.verdict = askDevice(*d.arguments);
        // All errors below are taken with the parameters from the device's verdict, not with the
        // fitted ones, which may differ from them.
        const zelolun::PixPowerParams& inForce = d.verdict.inForce;
        std::vector<double> vsPanel, content, templ;
        std::vector<const CalibrationReading*> at, unseen;
        for (const CalibrationReading& r : readings) vsPanel.push_back(percentOf(predictReading(inForce, r) - r.power, r.power));
        for (const CalibrationReading& r : measured) {
            if (r.level != d.level) continue;
            // Taken before the check for seen screens, so the sanity check further down also
            // covers the readings that the held-out figures leave out.
            at.push_back(&r);
            // The derivation sees a screen only through its samples: one with the same samples
            // as a screen it was fitted over is no unseen screen.
            const bool seen = std::any_of(screens.begin(), screens.end(), [&](const PanelScreen& s) {
                return s.sampled.red == r.averages.red && s.sampled.green == r.averages.green &&
                       s.sampled.blue == r.averages.blue;
            });
            if (seen) {
                ++d.leftOut;
                continue;
            }
            unseen.push_back(&r);
            (r.content ? content : templ).push_back(percentOf(predictReading(inForce, r) - r.power, r.power));
        }
        d.vsPanel = summarizeErrors(vsPanel);
        d.contentHeldOut = summarizeErrors(content);
        d.templateHeldOut = summarizeErrors(templ);
        std::vector<double> all = content;
        all.insert(all.end(), templ.begin(), templ.end());
        // Summarized afresh from the joined errors, since a median cannot be worked out from the
        // medians of the two groups.
        d.measured = summarizeErrors(all);
        d.wild = wildness(inForce, at, d.level, templates);
        // What the readings alone make here, held out on every one of them.
        if (!at.empty()) {
            const LevelCalibration direct = calibrateAtLevel(measured, d.level, std::nullopt, samples, templates);
            if (const CalibrationCandidate* chosen = direct.chosen()) {
                // Without held-out errors the field stays unset, and worseThanReadings then
                // answers false.
                if (chosen->everyHeldOut.count > 0) d.fromReadings = chosen->everyHeldOut;
            }
        }
        out.push_back(d);
    }
    return out;
}

}  // namespace pixpower
