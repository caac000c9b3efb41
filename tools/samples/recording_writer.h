#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tools/pixpower/input/ffmpeg_owners.h"
#include "tools/pixpower/input/rgba_image.h"

namespace pixpower {

// Writes RGBA frames as a recording through FFmpeg's libraries, for the sample recording
// and the tests: "ffv1" keeps every colour exactly (as BGR0); "libx264" (H.264, as phones
// record) and "libvpx-vp9" are lossy, in 4:2:0. `format` chooses another pixel layout the
// encoder takes (FFV1 in 4:2:0, 10-bit or grey, say). The container follows the extension.
// Every call throws Failure naming the file when it cannot do its part.
// How the RGBA frames become YUV, and whether the stream says so (the platform's screen
// recorder does not).
struct WriterColour {
    AVColorSpace matrix = AVCOL_SPC_SMPTE170M;  // BT.601
    bool fullRange = false;
    bool tagged = false;
};

// What else the stream declares: the display rotation a phone records when it is turned.
struct WriterExtras {
    std::optional<double> rotation;  // degrees counter-clockwise
    // Encoder options by name ("level" 3 and "slicecrc" 1 give FFV1 its slice checksums).
    std::map<std::string, std::string> encoderOptions;
};

class RecordingWriter {
public:
    void open(const std::string& path, const std::string& codec, int width, int height,
              AVRational timeBase, AVPixelFormat format = AV_PIX_FMT_NONE, const WriterColour& colour = {},
              const WriterExtras& extras = {});
    // `image` has the size given to open(); `pts` and `duration` in ticks of the time
    // base, pts increasing.
    void write(const RgbaImage& image, int64_t pts, int64_t duration);
    // Drains the encoder and writes the trailer; the file is whole only after this.
    void finish();

private:
    void drain();

    std::string path_;
    OutputPtr output_;
    CodecContextPtr encoder_;
    FramePtr frame_;
    PacketPtr packet_;
    ScalerPtr scaler_;
    AVStream* stream_ = nullptr;  // owned by output_
    std::vector<uint8_t> padded_;  // the frame being written, edges repeated
    std::map<int64_t, int64_t> durations_;  // by pts, for the packets the encoder returns
};

}  // namespace pixpower
