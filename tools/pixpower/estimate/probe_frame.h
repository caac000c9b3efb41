#pragma once

extern "C" {
#include <libavutil/pixfmt.h>
}

#include "tools/pixpower/input/ffmpeg_owners.h"

namespace pixpower {

// A frame of `format` and size with its planes allocated, to be filled by a check that
// converts it; nothing where FFmpeg cannot allocate it.
FramePtr probeFrame(AVPixelFormat format, int width, int height);

}  // namespace pixpower
