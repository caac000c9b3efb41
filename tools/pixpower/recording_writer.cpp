/*
 * Encodes RGBA images into a video file with FFmpeg. After a successful open, each write converts
 * one image into the reused frame_ and sends it to the encoder, and drain moves the packets that
 * are ready into the container. The encoder may hold frames back, so finish must come last to
 * flush them and write the trailer. Durations wait in durations_, keyed by timestamp, until their
 * packet comes out.
 */
#include "tools/pixpower/recording_writer.h"

extern "C" {
#include <libavutil/opt.h>
}

namespace pixpower {

// Releases the file and the container without writing a trailer; that is left to finish. The file
// is closed first because its handle is kept in the context being freed.
RecordingWriter::~RecordingWriter() {
    if (output_ != nullptr) {
        if (!(output_->oformat->flags & AVFMT_NOFILE)) avio_closep(&output_->pb);
        avformat_free_context(output_);
    }
}

bool RecordingWriter::open(const std::string& path, const std::string& codecName, int width,
                           int height, AVRational timeBase, std::string* error) {
    // This level holds for the whole process, not just for this writer.
    av_log_set_level(AV_LOG_QUIET);
    int rc = avformat_alloc_output_context2(&output_, nullptr, nullptr, path.c_str());
    if (rc < 0 || output_ == nullptr) {
        *error = "no container for " + path + " (" + ffmpegError(rc) + ")";
        return false;
    }
    const AVCodec* codec = avcodec_find_encoder_by_name(codecName.c_str());
    if (codec == nullptr) {
        *error = "no " + codecName + " encoder";
        return false;
    }
    stream_ = avformat_new_stream(output_, nullptr);
    encoder_.reset(avcodec_alloc_context3(codec));
    frame_.reset(av_frame_alloc());
    packet_.reset(av_packet_alloc());
    if (stream_ == nullptr || !encoder_ || !frame_ || !packet_) {
        *error = "out of memory";
        return false;
    }
    // BGR0 keeps the 8-bit colour values exact for ffv1. The other encoders get YUV420P, which
    // halves colour resolution both ways: 1920x1080 carries 960x540 chroma samples.
    const bool lossless = codecName == "ffv1";
    encoder_->width = width;
    encoder_->height = height;
    encoder_->time_base = timeBase;
    encoder_->pix_fmt = lossless ? AV_PIX_FMT_BGR0 : AV_PIX_FMT_YUV420P;
    if (codecName == "libx264") {
        encoder_->gop_size = 60;
        av_opt_set(encoder_->priv_data, "preset", "veryfast", 0);
        av_opt_set(encoder_->priv_data, "crf", "20", 0);
    } else if (codecName == "libvpx-vp9") {
        av_opt_set(encoder_->priv_data, "deadline", "realtime", 0);
        av_opt_set(encoder_->priv_data, "cpu-used", "8", 0);
        av_opt_set(encoder_->priv_data, "crf", "20", 0);
        // With libvpx-vp9 a bit rate of 0 makes crf a constant-quality setting; a nonzero rate
        // would also cap the bit rate.
        encoder_->bit_rate = 0;
    }
    // Such containers keep the codec headers in their own header, so the encoder must know before
    // it is opened; the parameters copied after opening then include them.
    if (output_->oformat->flags & AVFMT_GLOBALHEADER) encoder_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    rc = avcodec_open2(encoder_.get(), codec, nullptr);
    if (rc >= 0) rc = avcodec_parameters_from_context(stream_->codecpar, encoder_.get());
    if (rc >= 0) {
        stream_->time_base = timeBase;
        // The file is opened only once the encoder has accepted its settings, so a refused codec
        // or size leaves what stands at the path untouched.
        if (!(output_->oformat->flags & AVFMT_NOFILE)) rc = avio_open(&output_->pb, path.c_str(), AVIO_FLAG_WRITE);
    }
    if (rc >= 0) rc = avformat_write_header(output_, nullptr);
    if (rc < 0) {
        *error = "cannot start " + path + " (" + ffmpegError(rc) + ")";
        return false;
    }
    headerWritten_ = true;
    frame_->format = encoder_->pix_fmt;
    frame_->width = width;
    frame_->height = height;
    rc = av_frame_get_buffer(frame_.get(), 0);
    // Source and target sizes are equal, so only the pixel format is converted.
    scaler_.reset(sws_getContext(width, height, AV_PIX_FMT_RGBA, width, height, encoder_->pix_fmt,
                                 SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (rc < 0 || !scaler_) {
        *error = "out of memory";
        return false;
    }
    return true;
}

bool RecordingWriter::write(const RgbaImage& image, int64_t pts, int64_t duration, std::string* error) {
    // The encoder may still refer to the buffer of an earlier frame; this gives frame_ a buffer of
    // its own before it is overwritten.
    int rc = av_frame_make_writable(frame_.get());
    if (rc < 0) {
        *error = ffmpegError(rc);
        return false;
    }
    const uint8_t* planes[4] = {image.rgba.data(), nullptr, nullptr, nullptr};
    // Bytes per row, without padding: 1920 pixels give 7680. The image must have the size given to
    // open, for which the scaler and frame_ were made.
    const int strides[4] = {static_cast<int>(image.width) * 4, 0, 0, 0};
    sws_scale(scaler_.get(), planes, strides, 0, static_cast<int>(image.height), frame_->data,
              frame_->linesize);
    frame_->pts = pts;
    // Packets can come out later and in another order than their frames, so the duration is filed
    // under pts, in encoder time base units. Each frame needs its own pts: a repeated one
    // overwrites the waiting entry.
    durations_[pts] = duration;
    rc = avcodec_send_frame(encoder_.get(), frame_.get());
    if (rc < 0) {
        *error = "encoding failed (" + ffmpegError(rc) + ")";
        return false;
    }
    return drain(error);
}

bool RecordingWriter::drain(std::string* error) {
    for (;;) {
        int rc = avcodec_receive_packet(encoder_.get(), packet_.get());
        // EAGAIN means the encoder wants another frame, EOF that a flush is complete; either way
        // nothing is left to fetch now.
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
        if (rc < 0) {
            *error = "encoding failed (" + ffmpegError(rc) + ")";
            return false;
        }
        // Each frame's own duration, so a container that stores it knows when the last ends.
        const auto d = durations_.find(packet_->pts);
        if (d != durations_.end()) {
            packet_->duration = d->second;
            durations_.erase(d);
        }
        // Writing the header may have changed the stream's time base. From 1/60 to 1/1000, pts 30
        // becomes 500; the duration is converted too, so it has to be set before this.
        av_packet_rescale_ts(packet_.get(), encoder_->time_base, stream_->time_base);
        packet_->stream_index = stream_->index;
        rc = av_interleaved_write_frame(output_, packet_.get());
        if (rc < 0) {
            *error = "writing failed (" + ffmpegError(rc) + ")";
            return false;
        }
    }
}

bool RecordingWriter::finish(std::string* error) {
    // A null frame starts the flush, after which the encoder takes no more frames. The drain then
    // runs to EOF, so the delayed packets are in the file before its trailer.
    const int rc = avcodec_send_frame(encoder_.get(), nullptr);
    if (rc < 0 || !drain(error)) {
        if (error->empty()) *error = ffmpegError(rc);
        return false;
    }
    const int written = av_write_trailer(output_);
    if (written < 0) {
        *error = "writing failed (" + ffmpegError(written) + ")";
        return false;
    }
    return true;
}

}  // namespace pixpower
