#include "tools/pixpower/input/group_decoder.h"

#include "tools/pixpower/base/failure.h"
#include "tools/pixpower/input/ffmpeg_errors.h"

namespace pixpower {

bool decodeGroup(const RecordingReader& reader, const AVCodecParameters& parameters, const std::string& path,
                 const std::vector<PacketPtr>& packets, const std::function<bool(const AVFrame&)>& take) {
    FfmpegErrors errors;
    CodecContextPtr decoder;
    try {
        decoder = reader.makeDecoder(path, parameters, &errors);
    } catch (const Failure&) {
        return false;
    }
    FramePtr frame(av_frame_alloc());
    if (!frame) return false;
    size_t frames = 0;
    // The frames the decoder has ready: 1 at its end, 0 when it wants more, -1 on anything
    // the whole stream's decoder might have done otherwise.
    auto drain = [&]() {
        for (;;) {
            const int rc = avcodec_receive_frame(decoder.get(), frame.get());
            if (rc == AVERROR(EAGAIN)) return 0;
            if (rc == AVERROR_EOF) return 1;
            if (rc < 0 || (frame->flags & AV_FRAME_FLAG_CORRUPT) || frame->decode_error_flags != 0) return -1;
            // A timestamp of the stream's own, which one decoder over all of it keeps too.
            if (frame->pts == AV_NOPTS_VALUE || frame->best_effort_timestamp != frame->pts) return -1;
            ++frames;
            const bool taken = take(*frame);
            av_frame_unref(frame.get());
            if (!taken) return -1;
        }
    };
    for (const PacketPtr& packet : packets) {
        int sent = avcodec_send_packet(decoder.get(), packet.get());
        if (sent == AVERROR(EAGAIN)) {
            if (drain() != 0) return false;
            sent = avcodec_send_packet(decoder.get(), packet.get());
        }
        if (sent < 0 || drain() != 0 || errors.count() != 0) return false;
    }
    if (avcodec_send_packet(decoder.get(), nullptr) < 0 || drain() != 1) return false;
    return errors.count() == 0 && frames == packets.size();
}

}  // namespace pixpower
