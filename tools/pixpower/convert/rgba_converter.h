#pragma once

#include <cstddef>

#include "tools/pixpower/convert/frame_colour.h"
#include "tools/pixpower/input/ffmpeg_owners.h"

namespace pixpower {

// The conversion to RGBA that every decoded frame goes through: `rows` rows of `frame`'s
// layout and width, with the matrix and range of `colour` (frameColour gives the rules),
// bilinear, chroma interpolated in full past 8 bits. Nothing when swscale cannot.
ScalerPtr rgbaConverter(const AVFrame* frame, int rows, const FrameColour& colour);

// The stride rgbaConverter's rows are written at: whole 64-byte blocks, since at a packed
// stride swscale's vector code leaves the last few pixels of a row unwritten for some widths.
size_t rgbaStride(int width);

}  // namespace pixpower
