#pragma once

#include <vector>

#include "tools/pixpower/convert/frame_colour.h"
#include "tools/pixpower/panel/panel_last_frame.h"
#include "tools/pixpower/panel/panel_model.h"
#include "tools/pixpower/input/ffmpeg_owners.h"

namespace pixpower {

// The panel model's power of a frame at each of `levels`, over every pixel as the estimate
// converts it: a 4:2:0 frame that swscale converts as the arithmetic the full scan uses is
// converted row by row, and a row whose planes repeat the one above is not converted
// again; any other frame through rgbaOf. The same figures either way, to the last bit.
// With `cache` (one for the frames of one recording), rows seen before are taken from it.
// With `last` (one thread's: the frame it measured before), a 4:2:0 frame's blocks of
// sixteen pixels that repeat that frame's, where they stood or where its content moved to,
// are taken from it instead (they find more than the cache's rows), and the frame is kept
// there in its place.
// With `repeatsAbove` (from the frame's first row, as addYuv420Sums gives it), the rows it
// covers are not compared with the rows above them again.
// Without `lanes`, every pixel is taken one at a time, as a processor without wide lanes
// takes it: the same figures.
// Throws Failure (no subject) when its pixels cannot be converted or a figure is not finite.
std::vector<double> panelPowers(const PanelModel& model, const AVFrame& frame, const std::vector<int>& levels,
                                const ColourOverride& colour = {}, PanelRowCache* cache = nullptr, PanelLastFrame* last = nullptr,
                                const std::vector<uint8_t>* repeatsAbove = nullptr, bool lanes = true);

}  // namespace pixpower
