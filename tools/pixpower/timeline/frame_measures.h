#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "tools/pixpower/input/frame_source.h"
#include "tools/pixpower/panel/panel_last_frame.h"
#include "tools/pixpower/panel/panel_row_cache.h"
#include "tools/pixpower/timeline/timeline.h"

namespace pixpower {

// An estimated frame's figures at every level the schedule uses, so that its energy can
// follow level changes within the time it holds.
struct FrameResult {
    int64_t index = 0;
    int64_t ticks = 0;
    std::vector<double> sampled, fullScan;  // by position in the schedule's levels()
    std::vector<double> panel;              // the same, where a panel model is given
    const FrameResult* sameAs = nullptr;    // an earlier frame with the same pixels, whose figures these are
};
using FrameResults = std::vector<std::unique_ptr<FrameResult>>;

// Where the decoded frames lie: the first's and the last's start, and the last's own
// duration.
struct FrameSpan {
    int64_t firstStart = 0, lastStart = 0;
    int64_t lastOwnDuration = 0;
};

// Measures one frame, at every level the schedule uses; throws Failure naming the frame.
// `rowCache` and `last` (the frame before, on this thread) are the panel's, as panelPowers
// takes them.
void measureFrame(const AVFrame& frame, const TimelineSettings& settings, const std::vector<int>& levels,
                  PanelRowCache* rowCache, PanelLastFrame* last, FrameResult* result);

double ticksToSeconds(int64_t ticks, AVRational timeBase);

// What the decoded frames say of the timeline, told them one by one in order: their count,
// the first one's size and colours, where the size changes, where they lie, the progress.
class FrameTally {
public:
    FrameTally(const TimelineSettings& settings, const FrameSource& source, Timeline* t, FrameSpan* span)
        : settings_(settings), source_(source), t_(t), span_(span) {}
    // A frame at `ticks` lasting `own` (its pixels, or nullptr for one only timed).
    void add(const AVFrame* frame, int64_t ticks, int64_t own) {
        add(frame != nullptr, frame != nullptr ? frame->width : 0, frame != nullptr ? frame->height : 0, frame, ticks, own);
    }
    // The same told by the frame's size (`sized`: one is known), its pixels needed only for
    // the first frame's colours.
    void add(bool sized, int width, int height, const AVFrame* pixels, int64_t ticks, int64_t own);

private:
    const TimelineSettings& settings_;
    const FrameSource& source_;
    Timeline* t_;
    FrameSpan* span_;
    uint32_t lastWidth_ = 0, lastHeight_ = 0;
    // The first frame shows progress at once, then every 200 ms.
    std::chrono::steady_clock::time_point lastProgress_ = std::chrono::steady_clock::now() - std::chrono::seconds(1);
};

// Each repeat's figures from the frame it repeats, in order, so that a repeat of a repeat
// finds them there.
void takeRepeatedFigures(const FrameResults& results);

// Takes every frame from `source` in turn, measuring each k-th (on a pool while the next
// ones come, where that pays); fills in what the frames say of the timeline (counts, sizes,
// colours, damage).
FrameResults measureFrames(FrameSource& source, const TimelineSettings& settings, const std::vector<int>& levels,
                           Timeline* t, FrameSpan* span);

}  // namespace pixpower
