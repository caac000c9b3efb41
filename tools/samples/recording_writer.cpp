/*
 * Encodes a series of RGBA pictures into one video stream of a container file. open() prepares the
 * container, encoder, shared frame and scaler and writes the header; write() converts a picture
 * into that frame and sends it to the encoder; finish() flushes the encoder and writes the
 * trailer. They must be called in that order, as the later ones use what open() made. An encoder
 * may return packets late and out of display order, so both write() and finish() go through
 * drain(), which matches each packet to its duration by pts.
 */
#include "tools/samples/recording_writer.h"

extern "C" {
#include <libavutil/display.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cstring>

#include "tools/pixpower/base/failure.h"

namespace pixpower {

void RecordingWriter::open(const std::string& path, const std::string& codecName, int width,
                           int height, AVRational timeBase, AVPixelFormat format, const WriterColour& colour,
                           const WriterExtras& extras) {
    // This level holds for the whole process, so FFmpeg's own messages go silent everywhere and
    // errors surface only through Failure.
    av_log_set_level(AV_LOG_QUIET);
    path_ = path;
    AVFormatContext* raw = nullptr;
    int rc = avformat_alloc_output_context2(&raw, nullptr, nullptr, path.c_str());
    if (rc < 0 || raw == nullptr) throw Failure(path, "no container for it (" + ffmpegError(rc) + ")");
    // Handed over at once, so that a throw further down still releases the context and the stream
    // made in it.
    output_.reset(raw);
    const AVCodec* codec = avcodec_find_encoder_by_name(codecName.c_str());
    if (codec == nullptr) throw Failure(path, "no " + codecName + " encoder");
    stream_ = avformat_new_stream(output_.get(), nullptr);
    encoder_.reset(avcodec_alloc_context3(codec));
    frame_.reset(av_frame_alloc());
    packet_.reset(av_packet_alloc());
    if (stream_ == nullptr || !encoder_ || !frame_ || !packet_) throw Failure(path, "out of memory");
    const bool lossless = codecName == "ffv1";
    // A threaded encoder's output depends on its thread count: a fixed count makes the same
    // bytes on any machine.
    encoder_->thread_count = 4;
    encoder_->width = width;
    encoder_->height = height;
    encoder_->time_base = timeBase;
    encoder_->pix_fmt = format != AV_PIX_FMT_NONE ? format : lossless ? AV_PIX_FMT_BGR0 : AV_PIX_FMT_YUV420P;
    if (codecName == "libx264") {
        encoder_->gop_size = 60;
        av_opt_set(encoder_->priv_data, "preset", "veryfast", 0);
        av_opt_set(encoder_->priv_data, "crf", "20", 0);
    } else if (codecName == "libvpx-vp9") {
        av_opt_set(encoder_->priv_data, "deadline", "realtime", 0);
        av_opt_set(encoder_->priv_data, "cpu-used", "8", 0);
        av_opt_set(encoder_->priv_data, "crf", "20", 0);
        // With a target bit rate of zero, crf alone sets the quality; any other rate would make
        // crf a bound within that rate.
        encoder_->bit_rate = 0;
    }
    // Applied after the defaults above, so a caller's "crf" replaces the 20. The child search
    // reaches the codec's private options as well as the general ones.
    for (const auto& option : extras.encoderOptions) {
        if (av_opt_set(encoder_.get(), option.first.c_str(), option.second.c_str(), AV_OPT_SEARCH_CHILDREN) < 0) {
            throw Failure(path, "the encoder has no option " + option.first + "=" + option.second);
        }
    }
    // Without tags the fields stay unspecified, yet the matrix and range still steer the
    // conversion set up at the end.
    if (colour.tagged) {
        encoder_->colorspace = colour.matrix;
        encoder_->color_range = colour.fullRange ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
    }
    // Such containers keep the codec's parameter sets in their header. The flag must be set before
    // the encoder opens, so that they are in the parameters copied to the stream.
    if (output_->oformat->flags & AVFMT_GLOBALHEADER) encoder_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    rc = avcodec_open2(encoder_.get(), codec, nullptr);
    if (rc >= 0) rc = avcodec_parameters_from_context(stream_->codecpar, encoder_.get());
    // The pixels are not turned; the angle travels as a display matrix. It is attached after the
    // parameters are copied, which would overwrite it, and before the header that records it.
    if (rc >= 0 && extras.rotation) {
        int32_t matrix[9];
        av_display_rotation_set(matrix, *extras.rotation);
#if LIBAVCODEC_VERSION_INT >= AV_VERSION_INT(60, 31, 102)  // FFmpeg 6.1 and later
        AVPacketSideData* side = av_packet_side_data_new(&stream_->codecpar->coded_side_data,
                                                         &stream_->codecpar->nb_coded_side_data,
                                                         AV_PKT_DATA_DISPLAYMATRIX, sizeof(matrix), 0);
        uint8_t* data = side != nullptr ? side->data : nullptr;
#else
        uint8_t* data = av_stream_new_side_data(stream_, AV_PKT_DATA_DISPLAYMATRIX, sizeof(matrix));
#endif
        if (data == nullptr) throw Failure(path, "out of memory");
        memcpy(data, matrix, sizeof(matrix));
    }
    if (rc >= 0) {
        // Only a request: writing the header may settle on a finer time base, which is why drain()
        // rescales every packet.
        stream_->time_base = timeBase;
        if (!(output_->oformat->flags & AVFMT_NOFILE)) rc = avio_open(&output_->pb, path.c_str(), AVIO_FLAG_WRITE);
    }
    if (rc >= 0) rc = avformat_write_header(output_.get(), nullptr);
    if (rc < 0) throw Failure(path, "cannot start it (" + ffmpegError(rc) + ")");
    frame_->format = encoder_->pix_fmt;
    frame_->width = width;
    frame_->height = height;
    rc = av_frame_get_buffer(frame_.get(), 0);
    // Both sizes are equal, so this changes the pixel format and never the picture's dimensions.
    scaler_.reset(sws_getContext(width, height, AV_PIX_FMT_RGBA, width, height, encoder_->pix_fmt,
                                 SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (rc < 0 || !scaler_) throw Failure(path, "out of memory");
    // Grey is written as its values, not squeezed into the limited range; YUV with the
    // matrix and range asked for.
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(encoder_->pix_fmt);
    const bool grey = desc->nb_components <= 2 && !(desc->flags & AV_PIX_FMT_FLAG_RGB);
    const int matrix = colour.matrix == AVCOL_SPC_BT709 ? SWS_CS_ITU709
                       : (colour.matrix == AVCOL_SPC_BT2020_NCL ? SWS_CS_BT2020 : SWS_CS_ITU601);
    // The source is full-range RGB. In limited range, 8-bit white 255 becomes luma 235 and black 0
    // becomes 16. The last three values are neutral brightness, contrast and saturation, where 1
    // << 16 is 1.0 in fixed point.
    sws_setColorspaceDetails(scaler_.get(), sws_getCoefficients(SWS_CS_DEFAULT), 1, sws_getCoefficients(matrix),
                             grey || colour.fullRange ? 1 : 0, 0, 1 << 16, 1 << 16);
}

void RecordingWriter::write(const RgbaImage& image, int64_t pts, int64_t duration) {
    // The scaler reads width × height pixels of the size open() was given.
    if (image.width != static_cast<uint32_t>(frame_->width) ||
        image.height != static_cast<uint32_t>(frame_->height) ||
        image.rgba.size() != size_t{image.width} * image.height * 4) {
        throw Failure(path_, "a frame of " + std::to_string(image.width) + "x" +
                                 std::to_string(image.height) + " in a recording of " +
                                 std::to_string(frame_->width) + "x" + std::to_string(frame_->height));
    }
    // The encoder may still hold the previous picture's buffer. This gives the frame a buffer of
    // its own in that case, and must precede the scaling, as the data pointers can change.
    int rc = av_frame_make_writable(frame_.get());
    if (rc < 0) throw Failure(path_, ffmpegError(rc));
    // swscale takes pixels in pairs for subsampled chroma and reads one past an odd row or
    // an odd height: the image goes in with its last column and row repeated, at a stride of
    // whole 64-byte blocks, so every read stays inside and the edge keeps its own colour.
    const size_t row = size_t{image.width} * 4, stride = (row + 4 + 63) / 64 * 64;
    // For a width of 1080, row is 4320 bytes and stride (4320 + 67) / 64 * 64 = 4352, leaving 32
    // bytes, 4 of them for the repeated pixel. The buffer is kept between frames.
    padded_.resize(stride * (image.height + 1) + 64);
    for (uint32_t y = 0; y <= image.height; ++y) {
        const uint8_t* from = &image.rgba[size_t{std::min(y, image.height - 1)} * row];
        uint8_t* to = &padded_[y * stride];
        memcpy(to, from, row);
        memcpy(to + row, from + row - 4, 4);
    }
    const uint8_t* planes[4] = {padded_.data(), nullptr, nullptr, nullptr};
    const int strides[4] = {static_cast<int>(stride), 0, 0, 0};
    sws_scale(scaler_.get(), planes, strides, 0, static_cast<int>(image.height), frame_->data,
              frame_->linesize);
    frame_->pts = pts;
    // Stored before sending, because the drain() below may already receive this picture's packet.
    durations_[pts] = duration;
    rc = avcodec_send_frame(encoder_.get(), frame_.get());
    if (rc < 0) throw Failure(path_, "encoding failed (" + ffmpegError(rc) + ")");
    drain();
}

// Takes packets until the encoder has none ready: EAGAIN means it wants another picture, EOF that
// the flush begun by finish() is done. Emptying it after each picture leaves it able to accept the
// next.
void RecordingWriter::drain() {
    for (;;) {
        int rc = avcodec_receive_packet(encoder_.get(), packet_.get());
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return;
        if (rc < 0) throw Failure(path_, "encoding failed (" + ffmpegError(rc) + ")");
        // Each frame's own duration, so a container that stores it knows when the last ends.
        const auto d = durations_.find(packet_->pts);
        if (d != durations_.end()) {
            packet_->duration = d->second;
            durations_.erase(d);
        }
        // Converts pts, dts and duration together. From 1/30 to 1/15360, for instance, one tick
        // becomes 512.
        av_packet_rescale_ts(packet_.get(), encoder_->time_base, stream_->time_base);
        packet_->stream_index = stream_->index;
        // The muxer takes over the packet's data and leaves packet_ blank, ready for the next
        // round.
        rc = av_interleaved_write_frame(output_.get(), packet_.get());
        if (rc < 0) throw Failure(path_, "writing failed (" + ffmpegError(rc) + ")");
    }
}

void RecordingWriter::finish() {
    // A null frame starts the flush, after which the encoder takes no more pictures. The packets
    // it held back must be written before the trailer.
    const int rc = avcodec_send_frame(encoder_.get(), nullptr);
    if (rc < 0) throw Failure(path_, "encoding failed (" + ffmpegError(rc) + ")");
    drain();
    const int written = av_write_trailer(output_.get());
    if (written < 0) throw Failure(path_, "writing failed (" + ffmpegError(written) + ")");
}

}  // namespace pixpower
