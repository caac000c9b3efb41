#pragma once

extern "C" {
#include <libavutil/frame.h>
}

namespace pixpower {

// Whether two decoded frames hold the same picture: the same layout and size, and every
// plane's pixels the same byte for byte (row padding aside). A few rows spread over each
// plane are compared first, so that frames that differ are told apart cheaply; the whole
// planes decide.
bool samePixels(const AVFrame& a, const AVFrame& b);

}  // namespace pixpower
