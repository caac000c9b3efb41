#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" {
#include <libavutil/pixfmt.h>
}

#include "tools/pixpower/convert/frame_colour.h"
#include "tools/pixpower/convert/yuv420_arithmetic.h"
#include "tools/pixpower/input/ffmpeg_owners.h"

namespace pixpower {

// A frame of `format` and size with its planes allocated and zeroed, to be filled by a
// check that converts it; nothing where FFmpeg cannot allocate it.
FramePtr probeFrame(AVPixelFormat format, int width, int height);

// rgbaConverter's conversion of whole probe frames of one layout and size, set up once
// and used for each filling of the probe.
class ProbeConversion {
public:
    ProbeConversion(const AVFrame* frame, const FrameColour& colour);
    bool ready() const { return scaler_ != nullptr; }
    // Converts `frame` (of the layout and size it was set up for); false where swscale fails.
    bool convert(const AVFrame* frame);
    // Pixel (x, y) of the last conversion: red, green, blue and alpha.
    const uint8_t* pixel(int x, int y) const { return rgba_.data() + size_t(y) * stride_ + size_t(x) * 4; }
    bool pixelIs(int x, int y, const Rgb8& expected) const {
        const uint8_t* p = pixel(x, y);
        return p[0] == expected.r && p[1] == expected.g && p[2] == expected.b;
    }

private:
    ScalerPtr scaler_;
    int rows_;
    size_t stride_;
    std::vector<uint8_t> rgba_;
};

}  // namespace pixpower
