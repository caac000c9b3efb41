#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/pix_power_params.h"
#include "tools/pixpower/convert/frame_colour.h"
#include "tools/pixpower/estimate/level_params.h"
#include "tools/pixpower/panel/panel_model.h"
#include "tools/pixpower/input/level_schedule.h"

namespace pixpower {

struct TimelineSettings {
    LevelParams params = LevelParams(zelolun::PixPowerParams{});
    LevelSchedule levels;
    int every = 1;  // estimate every k-th frame; each estimate holds until the next
    ColourOverride colour;  // matrix and range to use instead of the stream's
    // Called now and then on the decoding thread with the seconds done and the total
    // (negative when unknown).
    std::function<void(double done, double total)> progress;
    // The panel model's figure of each frame beside the device's, where one is given.
    std::shared_ptr<const PanelModel> panel;
    // Whether a recording's groups of pictures are decoded apart, each on a core of its own
    // (the same figures, sooner): where there are cores to spare, never, or always (tests).
    enum class Groups { WhereTheyPay, Never, Always };
    Groups groups = Groups::WhereTheyPay;
};

// A stretch of one estimated frame's time at one backlight level: a frame whose time
// spans a level change has one for each level, so that held × power adds up to the energy.
struct TimelineFrame {
    int64_t index;   // among the decoded frames, from 0
    double seconds;  // where the stretch starts, on the source's clock (the first frame at its origin)
    double held;     // how long it lasts (the frame's estimate stands until the next one)
    int level;
    double sampled;
    double fullScan;
    double panel;  // with a panel model, else 0
};

// Mean powers over one whole second of the recording (the last may be shorter).
struct TimelineSecond {
    double from, to;
    double sampled, fullScan, panel;
};

// Where the frames take another size (an encoder restarted at a new one).
struct SizeChange {
    double seconds;
    uint32_t width, height;
};

struct Timeline {
    std::string file;
    std::string codec;
    uint32_t width = 0, height = 0;
    int64_t framesDecoded = 0;
    int64_t framesEstimated = 0;
    int64_t framesRepeated = 0;  // of those, frames with the previous one's pixels, its figures taken
    std::vector<TimelineFrame> frames;  // the estimated ones, a row for each level they span
    std::vector<TimelineSecond> seconds;
    double origin = 0;    // where its times start on the source's own clock (a series' first row), seconds
    double duration = 0;  // seconds covered: to the stream's end, or to where it stopped
    double energySampled = 0, energyFullScan = 0;  // power unit × seconds
    double meanSampled = 0, meanFullScan = 0;
    double energyPanel = 0, meanPanel = 0;  // with a panel model
    double differencePercent = 0;  // of the sampled energy against the full-image one
    bool complete = true;
    std::string stopReason;       // when not complete
    double declaredDuration = -1;  // what the container says, when it says
    FrameColour colour;             // how the first frame's colours were read
    std::optional<double> rotation;  // the display rotation the stream declares, in degrees
    std::vector<SizeChange> sizeChanges;
    int64_t groupsDecodedApart = 0;  // groups of pictures decoded each by a decoder of its own; 0: as one
};

// Decodes `path` once, estimating frames on other threads while it decodes. Throws Failure
// naming the file when nothing could be decoded or a frame cannot be measured; a stream
// damaged part-way gives a timeline with complete false, covering the frames before the
// damage.
Timeline computeTimeline(const std::string& path, const TimelineSettings& settings);

}  // namespace pixpower
