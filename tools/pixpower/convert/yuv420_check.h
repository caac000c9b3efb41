#pragma once

extern "C" {
#include <libavutil/pixfmt.h>
}

#include "tools/pixpower/convert/frame_colour.h"
#include "tools/pixpower/convert/yuv420_sums.h"

namespace pixpower {

// Which (Y, U, V) a check converts: every chroma pair with four luma values, so that
// every (Y, U) and every (Y, V) occurs (262,144 pixels, about 2 ms), or all 2^24 of them
// (about 100 ms).
enum class Yuv420Probe { EveryChromaPair, EveryCombination };

// Whether rgbaConverter's conversion of an even number of rows of `format` (8-bit
// planar 4:2:0, limited or JPEG range) in `colour`'s matrix and range gives the pixel
// yuvToRgb gives, for every combination `probe` converts.
bool yuv420ArithmeticHolds(AVPixelFormat format, const FrameColour& colour, Yuv420Probe probe);

// yuv420ArithmeticHolds over every chroma pair, once per process for each layout, matrix
// and range: where this machine's swscale converts otherwise (another processor, another
// build), the answer is no and its own conversion stays in use.
bool swscaleConvertsAsYuv420Arithmetic(AVPixelFormat format, const FrameColour& colour);

bool isPlanarYuv420(AVPixelFormat format);  // the layouts the check is for

// A planar 4:2:0 frame's planes, as its data and line sizes lay them.
inline Yuv420Planes yuv420PlanesOf(const AVFrame& f) {
    return Yuv420Planes{f.data[0], f.data[1], f.data[2], f.linesize[0], f.linesize[1], f.linesize[2], f.width};
}

}  // namespace pixpower
