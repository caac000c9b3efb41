#include "tools/pixpower/estimate/probe_frame.h"

#include <cstring>

namespace pixpower {

FramePtr probeFrame(AVPixelFormat format, int width, int height) {
    FramePtr frame(av_frame_alloc());
    if (!frame) return nullptr;
    frame->format = format;
    frame->width = width;
    frame->height = height;
    if (av_frame_get_buffer(frame.get(), 0) < 0) return nullptr;
    // Defined bytes everywhere: swscale's vector code reads a row's padding too.
    for (AVBufferRef* buffer : frame->buf) {
        if (buffer != nullptr) memset(buffer->data, 0, buffer->size);
    }
    return frame;
}

}  // namespace pixpower
