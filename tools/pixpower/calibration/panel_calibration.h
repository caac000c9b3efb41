#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/pixpower/base/error_stats.h"
#include "tools/pixpower/calibration/calibration_fit.h"
#include "tools/pixpower/estimate/panel_model.h"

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
struct PanelDerivedLevel {
    int level;
    std::optional<CalibrationArguments> arguments;
    DeviceVerdict verdict{};
    std::string why;  // when there are no arguments
    ErrorStats vsPanel{}, contentHeldOut{}, templateHeldOut{};
};

std::vector<PanelDerivedLevel> deriveFromPanel(const std::vector<PanelScreen>& screens, const std::vector<int>& levels,
                                               const std::vector<CalibrationReading>& measured, int32_t samples);

}  // namespace pixpower
