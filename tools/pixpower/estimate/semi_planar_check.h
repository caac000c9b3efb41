#pragma once

#include <memory>
#include <vector>

extern "C" {
#include <libavutil/pixfmt.h>
}

#include "tools/pixpower/estimate/frame_colour.h"
#include "tools/pixpower/input/ffmpeg_owners.h"
#include "tools/pixpower/estimate/semi_planar_sums.h"

namespace pixpower {

bool isSemiPlanarYuv420(AVPixelFormat format);  // NV12 and NV21

SemiPlanarPlanes semiPlanarPlanes(const AVFrame* frame);  // a frame of one of them

// What addSemiPlanarSums needs to give, for frames of one layout, colour and size, the
// pixels rgbaConverter's conversion of the whole frame gives.
struct SemiPlanarRoute {
    RgbLookupTables tables;
    std::vector<ChromaRow> plan;  // a row each
};

// The chroma each row of a `height`-row frame of `format` takes in rgbaConverter's
// conversion of the whole frame, as a probe through it shows: each chroma row is numbered
// in binary across the probe's columns, one bit to a column, so that a row's colours name
// the chroma row it took, or the two it took the mean of. Empty where the probe's colours
// name neither.
std::vector<ChromaRow> swscaleChromaPlan(AVPixelFormat format, int height, const FrameColour& colour);

// Whether rgbaConverter converts every chroma pair of `format`, each with four luma values
// (every (Y, U) and every (Y, V) occurs), as rgbLookupTables' tables do.
bool lookupTablesHold(AVPixelFormat format, const FrameColour& colour);

// Whether rgbaConverter's conversion of a whole frame of `width` x `height` random pixels
// gives, pixel for pixel, what `route` gives.
bool semiPlanarRouteHolds(AVPixelFormat format, const FrameColour& colour, int width, int height,
                          const SemiPlanarRoute& route);

// The route for frames of this layout, colour and size where swscale was shown to convert
// them as it does (each check once per process: the tables per layout, matrix and range,
// the plan and the whole frame per size); nothing where not, and for odd widths, which
// swscale converts with chroma interpolated in full.
std::shared_ptr<const SemiPlanarRoute> swscaleSemiPlanarRoute(AVPixelFormat format, const FrameColour& colour,
                                                              int width, int height);

}  // namespace pixpower
