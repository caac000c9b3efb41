#include "tools/pixpower/convert/probe_frame.h"

#include <cstring>

#include "tools/pixpower/convert/rgba_converter.h"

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

ProbeConversion::ProbeConversion(const AVFrame* frame, const FrameColour& colour)
    : scaler_(rgbaConverter(frame, frame->height, colour)),
      rows_(frame->height),
      stride_(rgbaStride(frame->width)),
      // swscale's vector code may store a few bytes past the last row.
      rgba_(stride_ * size_t(frame->height) + 256) {}

bool ProbeConversion::convert(const AVFrame* frame) {
    if (!scaler_) return false;
    uint8_t* target[4] = {rgba_.data(), nullptr, nullptr, nullptr};
    const int targetStrides[4] = {static_cast<int>(stride_), 0, 0, 0};
    return sws_scale(scaler_.get(), frame->data, frame->linesize, 0, rows_, target, targetStrides) == rows_;
}

}  // namespace pixpower
