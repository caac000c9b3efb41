#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "tools/pixpower/ffmpeg_owners.h"
#include "tools/pixpower/rgba_image.h"

namespace pixpower {

// Writes RGBA frames as a recording through FFmpeg's libraries, for the sample recording
// and the tests: "ffv1" keeps every colour exactly (as BGR0); "libx264" (H.264, as phones
// record) and "libvpx-vp9" are lossy, in 4:2:0. The container follows the extension.
class RecordingWriter {
public:
    ~RecordingWriter();

    bool open(const std::string& path, const std::string& codec, int width, int height,
              AVRational timeBase, std::string* error);
    // `pts` and `duration` in ticks of the time base; pts increasing.
    bool write(const RgbaImage& image, int64_t pts, int64_t duration, std::string* error);
    // Drains the encoder and writes the trailer; the file is whole only after this.
    bool finish(std::string* error);

private:
    bool drain(std::string* error);

    AVFormatContext* output_ = nullptr;
    CodecContextPtr encoder_;
    FramePtr frame_;
    PacketPtr packet_;
    ScalerPtr scaler_;
    AVStream* stream_ = nullptr;
    bool headerWritten_ = false;
    std::map<int64_t, int64_t> durations_;  // by pts, for the packets the encoder returns
};

}  // namespace pixpower
