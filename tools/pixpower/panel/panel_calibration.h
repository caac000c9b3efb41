#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/pixpower/base/error_stats.h"
#include "tools/pixpower/calibration/calibration_fit.h"
#include "tools/pixpower/panel/panel_model.h"

namespace pixpower {

// One of the screens a device calibration is derived over: the device's samples of it, and
// the panel model's power of it at each level asked for.
struct PanelScreen {
    std::string file;
    zelolun::ChannelAverages sampled;
    std::vector<double> panel;  // in the order of the levels
};

// Each image in `files` read as an estimate reads it, of `size` where one is known. Throws
// Failure naming the file.
std::vector<PanelScreen> panelScreensOf(const std::vector<std::string>& files, const PanelModel& model,
                                        const std::vector<int>& levels, int32_t samples,
                                        const std::optional<std::pair<uint32_t, uint32_t>>& size);

// The device's calibration at one level derived from the panel model: the arguments whose
// model misses the panel's power on the screens least (relative error), among those the
// device keeps; how far it is from the panel there, and its error on the readings measured
// at the level (none of which it was fitted to).
// Such a calibration must be sane as the fit from readings must (no prediction far outside
// the readings at the level for any of them or a template screen), and is held against
// that fit on the readings measured there. A measured screen that is also among the screens
// (the same samples) was seen by the derivation and is left out of its held-out figures.
struct PanelDerivedLevel {
    int level;
    std::optional<CalibrationArguments> arguments;
    DeviceVerdict verdict{};
    std::string why;  // when there are no arguments
    ErrorStats vsPanel{}, contentHeldOut{}, templateHeldOut{};
    std::string wild;          // why it is not sane; empty when it is
    size_t leftOut = 0;         // readings left out of the held-out figures, being among the screens
    ErrorStats measured{};      // on every reading at the level but those left out
    // The recommended calibration from the readings at the level, held out on them, where
    // they make one.
    std::optional<ErrorStats> fromReadings;
    bool worseThanReadings() const;  // more than a point and a quarter above it (median)
};

std::vector<PanelDerivedLevel> deriveFromPanel(const std::vector<PanelScreen>& screens, const std::vector<int>& levels,
                                               const std::vector<CalibrationReading>& measured, int32_t samples);

}  // namespace pixpower
