#pragma once

#include <vector>

#include "tools/pixpower/input/recording_reader.h"
#include "tools/pixpower/timeline/frame_measures.h"

namespace pixpower {

// What measureFrames gives of every frame of `source`, a recording in a file
// (source.recording() is not null), made group by group (see GroupCuts): each group
// decoded by a decoder of its own and measured on a worker, the groups laid end to end in
// order. False where the groups could not stand for one decoder over the whole stream (a
// stream that cannot be cut, a frame with any damage or doubt, a group too large to hold);
// `t`, `span` and `results` are then left as they were given, and the caller measures the
// stream as one, from its start.
bool measureGroups(FrameSource& source, const std::string& path, const TimelineSettings& settings,
                   const std::vector<int>& levels, Timeline* t, FrameSpan* span, FrameResults* results);

}  // namespace pixpower
