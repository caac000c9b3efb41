/*
 * Turns each recording's per-frame power figures into counter events of a trace, with one process
 * per recording. A recording contributes two naming events, then its samples frame by frame, then
 * closing samples at its end; one without frames leaves only its names. The events gather in a
 * single array in memory, which is written out once after the last recording.
 */
#include "tools/pixpower/output/timeline_trace.h"

#include <nlohmann/json.hpp>

#include "tools/pixpower/output/timeline_report.h"
#include "tools/pixpower/records/whole_file.h"
#include "tools/pixpower/base/json_text.h"

namespace pixpower {

void writeTimelineTrace(const std::string& path, const std::vector<Timeline>& timelines, double offsetSeconds, bool panel) {
    nlohmann::ordered_json events = nlohmann::ordered_json::array();
    for (size_t i = 0; i < timelines.size(); ++i) {
        const Timeline& t = timelines[i];
        // Numbered by position from 1, so two recordings with the same basename still get separate
        // tracks.
        const int pid = static_cast<int>(i) + 1;
        events.push_back({{"name", "process_name"}, {"ph", "M"}, {"pid", pid}, {"tid", 0},
                          {"args", {{"name", "display power: " + basename(t.file)}}}});
        events.push_back({{"name", "thread_name"}, {"ph", "M"}, {"pid", pid}, {"tid", 0},
                          {"args", {{"name", "pixpower timeline"}}}});
        // One counter a track, each with its unit in its name: a viewer stacks the series
        // of one counter, which would make the top read as their sum.
        auto counter = [&](const char* track, double seconds, double value) {
            // Seconds become microseconds after the shift: 0.5 s with an offset of 2 gives
            // 2500000.
            events.push_back({{"name", track}, {"cat", "power"}, {"ph", "C"}, {"pid", pid}, {"tid", 0},
                              {"ts", (seconds + offsetSeconds) * 1e6}, {"args", {{"value", value}}}});
        };
        for (size_t f = 0; f < t.frames.size(); ++f) {
            const TimelineFrame& frame = t.frames[f];
            counter(kTraceSampledTrack, frame.seconds, frame.sampled);
            counter(kTraceFullImageTrack, frame.seconds, frame.fullScan);
            if (panel) counter(kTracePanelTrack, frame.seconds, frame.panel);
            // Levels 200, 200, 180 give events at the first and third frames only; testing f == 0
            // first keeps f - 1 from wrapping.
            if (f == 0 || frame.level != t.frames[f - 1].level) counter(kTraceBacklightTrack, frame.seconds, frame.level);
        }
        // The last values stand until the recording's end.
        if (!t.frames.empty()) {
            counter(kTraceSampledTrack, t.origin + t.duration, t.frames.back().sampled);
            counter(kTraceFullImageTrack, t.origin + t.duration, t.frames.back().fullScan);
            if (panel) counter(kTracePanelTrack, t.origin + t.duration, t.frames.back().panel);
            counter(kTraceBacklightTrack, t.origin + t.duration, t.frames.back().level);
        }
    }
    // The unit here affects only how a viewer shows times; ts stays in microseconds.
    const nlohmann::ordered_json trace = {{"traceEvents", events}, {"displayTimeUnit", "ms"}};
    writeWholeFile(path, jsonText(trace, -1) + "\n");
}

}  // namespace pixpower
