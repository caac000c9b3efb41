#include "tools/pixpower/input/recording_reader.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

extern "C" {
#include <libavutil/avstring.h>
#include <libavutil/display.h>
}

#include "tools/pixpower/base/failure.h"
#include "tools/pixpower/base/removal_on_signal.h"
#include "tools/pixpower/input/ffmpeg_errors.h"

namespace pixpower {

RecordingReader::RecordingReader() = default;
RecordingReader::~RecordingReader() = default;

void RecordingReader::open(const std::string& path) {
    // What goes wrong is told in one line of our own; what FFmpeg's readers report in its
    // log about this stream counts as damage once the file is open.
    openContainer(path);
    const AVCodec* codec = chooseVideoStream(path);
    openDecoder(path, codec);
    readDeclarations();
    errorsSeen_ = errors_.count();
}

void RecordingReader::open(const std::string& path, int fd, std::string head) {
    pipe_.reset(fd);
    head_ = std::move(head);
    constexpr int kBuffer = 1 << 16;
    uint8_t* buffer = static_cast<uint8_t*>(av_malloc(kBuffer));
    if (buffer == nullptr) throw Failure(path, "out of memory");
    io_.reset(avio_alloc_context(buffer, kBuffer, 0, this, readPipe, nullptr, nullptr));
    if (!io_) {
        av_free(buffer);
        throw Failure(path, "out of memory");
    }
    open(path);
}

int RecordingReader::readPipe(void* opaque, uint8_t* buffer, int size) {
    RecordingReader* reader = static_cast<RecordingReader*>(opaque);
    if (reader->headRead_ < reader->head_.size()) {
        const size_t n = std::min(static_cast<size_t>(size), reader->head_.size() - reader->headRead_);
        memcpy(buffer, reader->head_.data() + reader->headRead_, n);
        reader->headRead_ += n;
        return static_cast<int>(n);
    }
    for (;;) {
        const ssize_t n = read(reader->pipe_.get(), buffer, static_cast<size_t>(size));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return AVERROR(errno);
        return n == 0 ? AVERROR_EOF : static_cast<int>(n);
    }
}

namespace {

// Demuxers that open what a file names (a playlist's segments, a list's files, a session's
// streams): a recording is read from its own bytes, never from files or hosts its author
// chose.
const char* const kNamingOthers[] = {"hls", "concat", "dash", "imf", "webm_dash_manifest", "sdp", "rtsp", "rtp", "sap"};

bool namesOthers(const char* demuxer) {
    for (const char* name : kNamingOthers) {
        if (av_match_name(name, demuxer)) return true;
    }
    return false;
}

// Every demuxer FFmpeg has but those, as a whitelist FFmpeg keeps to.
const std::string& selfContainedFormats() {
    static const std::string list = [] {
        std::string names;
        void* at = nullptr;
        while (const AVInputFormat* format = av_demuxer_iterate(&at)) {
            if (!namesOthers(format->name)) names += (names.empty() ? "" : ",") + std::string(format->name);
        }
        return names;
    }();
    return list;
}

}  // namespace

void RecordingReader::openContainer(const std::string& path) {
    AVFormatContext* raw = avformat_alloc_context();
    if (raw == nullptr) throw Failure(path, "out of memory");
    raw->opaque = &errors_;  // what the demuxer logs is this reader's
    if (io_) {
        raw->pb = io_.get();
        raw->flags |= AVFMT_FLAG_CUSTOM_IO;
    }
    // The name is a file's, read through the file protocol alone (a name with a colon is
    // no address), by a demuxer that reads nothing else.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    av_dict_set(&options, "format_whitelist", selfContainedFormats().c_str(), 0);
    const std::string url = io_ ? path : "file:" + path;
    int rc = avformat_open_input(&raw, url.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (rc == AVERROR(EINVAL) && raw == nullptr && errors_.latest().find("not on whitelist") != std::string::npos) {
        throw Failure(path, "is a playlist or a list of other files or streams, which pixpower does not open: name the "
                            "recording itself");
    }
    if (rc == AVERROR_EOF) {  // a container, or an empty file, that ends before any frame
        throw Failure(path, "holds no video frames");
    }
    if (rc < 0) throw Failure(path, "not a recording FFmpeg can read (" + ffmpegError(rc) + ")");
    input_.reset(raw);
    // A still image opens as a one-frame stream; it is no recording.
    const char* format = input_->iformat->name;
    if (strcmp(format, "image2") == 0 || strstr(format, "_pipe") != nullptr) {
        throw Failure(path, std::string("a still image (") + format + "), not a recording");
    }
    rc = avformat_find_stream_info(input_.get(), nullptr);
    if (rc == AVERROR_EOF) {  // a container that ends before any frame
        throw Failure(path, "holds no video frames");
    }
    if (rc < 0) throw Failure(path, "not a recording FFmpeg can read (" + ffmpegError(rc) + ")");
}

const AVCodec* RecordingReader::chooseVideoStream(const std::string& path) {
    // A cover picture (an audio file's artwork) is a video stream of one still: no recording.
    int moving = -1, covers = 0;
    for (unsigned i = 0; i < input_->nb_streams; ++i) {
        const AVStream* s = input_->streams[i];
        if (s->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) continue;
        if (s->disposition & AV_DISPOSITION_ATTACHED_PIC) ++covers;
        else if (moving < 0) moving = static_cast<int>(i);
    }
    if (moving < 0 && covers > 0) throw Failure(path, "has only a cover picture (an attached picture), no video to follow over time");
    const AVCodec* codec = nullptr;
    int rc = av_find_best_stream(input_.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (rc >= 0 && (input_->streams[rc]->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
        rc = av_find_best_stream(input_.get(), AVMEDIA_TYPE_VIDEO, moving, -1, &codec, 0);
    }
    if (rc == AVERROR_STREAM_NOT_FOUND) throw Failure(path, "has no video stream");
    if (rc < 0 || codec == nullptr) throw Failure(path, "has no video stream FFmpeg can decode (" + ffmpegError(rc) + ")");
    stream_ = rc;
    timeBase_ = input_->streams[stream_]->time_base;
    clock_ = FrameClock(timeBase_);
    return codec;
}

CodecParametersPtr RecordingReader::parameters() const {
    CodecParametersPtr copy(avcodec_parameters_alloc());
    if (!copy || avcodec_parameters_copy(copy.get(), input_->streams[stream_]->codecpar) < 0) throw Failure("out of memory");
    return copy;
}

CodecContextPtr RecordingReader::makeDecoder(const std::string& path, const AVCodecParameters& parameters,
                                             FfmpegErrors* errors) const {
    CodecContextPtr decoder(avcodec_alloc_context3(codec_));
    if (!decoder) throw Failure(path, "out of memory");
    int rc = avcodec_parameters_to_context(decoder.get(), &parameters);
    if (rc >= 0) {
        // One thread: FFmpeg's H.264 decoder runs its error checks (and marks damaged
        // frames) only without threads of its own, and frame threads hold back the frames
        // before the damage. Damage must be found, and stop at the same frame, on any
        // machine; the frames are estimated on the timeline's workers meanwhile.
        decoder->thread_count = 1;
        // Damage stops the decoding instead of being painted over: the frames after it
        // would be guesses, and their energy with them.
        decoder->err_recognition = AV_EF_CRCCHECK | AV_EF_BITSTREAM | AV_EF_EXPLODE;
        decoder->pkt_timebase = timeBase_;
        decoder->opaque = errors;  // and what the decoder and its threads log
        // The decoder's threads start here, and take only signals the main thread takes
        // too late to matter: SIGINT, SIGTERM and SIGHUP stay with the program's threads.
        const SignalsHeld held;
        rc = avcodec_open2(decoder.get(), codec_, nullptr);
    }
    if (rc < 0) throw Failure(path, std::string("cannot decode its ") + codec_->name + " video (" + ffmpegError(rc) + ")");
    return decoder;
}

void RecordingReader::openDecoder(const std::string& path, const AVCodec* codec) {
    codec_ = codec;
    packet_.reset(av_packet_alloc());
    if (!packet_) throw Failure(path, "out of memory");
    decoder_ = makeDecoder(path, *input_->streams[stream_]->codecpar, &errors_);
    if (decoder_->width <= 0 || decoder_->height <= 0) {
        throw Failure(path, "its video declares no picture size (is it cut before its first picture?)");
    }
    if (uint64_t(decoder_->width) * uint64_t(decoder_->height) > kMaxPixels) {
        throw Failure(path, "video of " + std::to_string(decoder_->width) + "x" + std::to_string(decoder_->height) +
                                " pixels is not supported");
    }
}

void RecordingReader::readDeclarations() {
    const AVStream* stream = input_->streams[stream_];
    // A phone that was turned while it recorded says so in a display matrix.
    const uint8_t* matrix = nullptr;
#if LIBAVCODEC_VERSION_INT >= AV_VERSION_INT(60, 31, 102)  // FFmpeg 6.1 and later
    const AVPacketSideData* side = av_packet_side_data_get(stream->codecpar->coded_side_data,
                                                           stream->codecpar->nb_coded_side_data,
                                                           AV_PKT_DATA_DISPLAYMATRIX);
    if (side != nullptr && side->size >= 9 * sizeof(int32_t)) matrix = side->data;
#else
    size_t size = 0;
    matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (size < 9 * sizeof(int32_t)) matrix = nullptr;
#endif
    if (matrix != nullptr) {
        int32_t m[9];
        memcpy(m, matrix, sizeof(m));
        const double degrees = av_display_rotation_get(m);
        if (std::isfinite(degrees)) rotation_ = degrees;
    }
    // The video stream's own end where it has one, else the container's; a length guessed
    // from the bit rate (a raw stream's) is no declaration.
    if (input_->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE) return;
    int64_t streamEnd = AV_NOPTS_VALUE, containerEnd = AV_NOPTS_VALUE;
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0) {
        const int64_t start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
        streamEnd = start + stream->duration;
    }
    if (input_->duration != AV_NOPTS_VALUE && input_->duration > 0) {
        const int64_t start = input_->start_time != AV_NOPTS_VALUE ? input_->start_time : 0;
        containerEnd = av_rescale_q(start + input_->duration, AVRational{1, AV_TIME_BASE}, timeBase_);
    }
    int64_t declaredEnd = streamEnd != AV_NOPTS_VALUE ? streamEnd : containerEnd;
    // A container that declares far more than its video stream holds (over twice as long,
    // and 10 s more: no sound track runs on that far) says the recording was longer than
    // what is here: the frames are held to the longer declaration.
    if (streamEnd != AV_NOPTS_VALUE && containerEnd != AV_NOPTS_VALUE) {
        const int64_t tenSeconds = av_rescale_q(10, AVRational{1, 1}, timeBase_);
        if (containerEnd - streamEnd > std::max(streamEnd, tenSeconds)) declaredEnd = containerEnd;
    }
    clock_.declareEnd(declaredEnd);
}

bool RecordingReader::reportedDamage(std::string* error) {
    if (errors_.count() == errorsSeen_) return false;
    *error = "FFmpeg reports damage after " +
             clock_.reachedText() + " s: " +
             errors_.latest();
    return true;
}

bool RecordingReader::receive(AVFrame* frame, int64_t* ticks, int64_t* ownDuration,
                              std::string* error, Next* result) {
    const int rc = avcodec_receive_frame(decoder_.get(), frame);
    if (rc == AVERROR(EAGAIN)) return false;
    if (rc == AVERROR_EOF) {
        *result = Next::End;
        return true;
    }
    if (rc < 0) {
        *error = "decoding failed (" + ffmpegError(rc) + ")";
        *result = Next::Damaged;
        return true;
    }
    if (frame->flags & AV_FRAME_FLAG_CORRUPT || frame->decode_error_flags != 0) {
        av_frame_unref(frame);
        *error = "a frame decoded with errors";
        *result = Next::Damaged;
        return true;
    }
    const int64_t own = frameOwnDuration(*frame);
    int64_t pts = frame->best_effort_timestamp;
    if (pts == AV_NOPTS_VALUE && clock_.started()) {
        // A raw stream (screenrecord --output-format=h264) has no timestamps: a frame starts
        // where the one before ends, by its duration or the stream's frame rate.
        const int64_t step = untimedStep();
        if (step <= 0) {
            av_frame_unref(frame);
            *error = "its frames carry no timestamps, and the stream declares no frame rate to time them by";
            *result = Next::Damaged;
            return true;
        }
        pts = clock_.last() + step;
    }
    const std::string damage = clock_.place(pts, own, ticks, ownDuration);
    if (!damage.empty()) {
        av_frame_unref(frame);
        *error = damage;
        *result = Next::Damaged;
        return true;
    }
    *result = Next::Frame;
    return true;
}

int64_t RecordingReader::untimedStep() const {
    // A raw stream's demuxer makes up durations from a default rate where the bitstream
    // declares none; they count only where the decoder found the stream's own rate.
    if (!timed()) {
        const AVRational rate = decoder_->framerate;
        if (rate.num <= 0 || rate.den <= 0) return 0;
        return clock_.lastOwn() > 0 ? clock_.lastOwn() : av_rescale_q(1, av_inv_q(rate), timeBase_);
    }
    if (clock_.lastOwn() > 0) return clock_.lastOwn();
    const AVStream* stream = input_->streams[stream_];
    for (AVRational rate : {stream->avg_frame_rate, stream->r_frame_rate, decoder_->framerate}) {
        if (rate.num > 0 && rate.den > 0) return std::max<int64_t>(1, av_rescale_q(1, av_inv_q(rate), timeBase_));
    }
    return 0;
}

RecordingReader::Next RecordingReader::next(AVFrame* frame, int64_t* ticks, int64_t* ownDuration,
                                            std::string* error) {
    Next result = Next::End;
    for (bool refused = false;;) {
        if (receive(frame, ticks, ownDuration, error, &result)) {
            // A frame that came out of damage the demuxer or the decoder reported is not trusted.
            if (result == Next::Frame && reportedDamage(error)) {
                av_frame_unref(frame);
                return Next::Damaged;
            }
            return result;
        }
        if (reportedDamage(error)) return Next::Damaged;
        if (ended_) return Next::End;
        if (!holding_) {
            const int rc = av_read_frame(input_.get(), packet_.get());
            if (rc == AVERROR_EOF) {
                flushing_ = true;  // an empty packet asks the decoder for what it still holds
            } else if (rc < 0) {
                *error = "the stream cannot be read on (" + ffmpegError(rc) + ")";
                return Next::Damaged;
            } else if (packet_->stream_index != stream_) {
                av_packet_unref(packet_.get());
                continue;
            }
            holding_ = true;
        }
        const int sent = avcodec_send_packet(decoder_.get(), flushing_ ? nullptr : packet_.get());
        // The decoder wants its frames taken first: the packet waits and goes in again.
        // Refusing it twice with no frame between would leave the stream stuck.
        if (sent == AVERROR(EAGAIN)) {
            if (refused) {
                *error = "the decoder takes no more input and gives no frame";
                return Next::Damaged;
            }
            refused = true;
            continue;
        }
        refused = false;
        holding_ = false;
        ended_ = flushing_;
        av_packet_unref(packet_.get());
        if (sent < 0 && sent != AVERROR_EOF) {
            *error = "decoding failed (" + ffmpegError(sent) + ")";
            return Next::Damaged;
        }
    }
}

bool RecordingReader::readPacket(AVPacket* packet, std::string* error) {
    for (;;) {
        const int rc = av_read_frame(input_.get(), packet);
        if (rc == AVERROR_EOF) {
            reportedDamage(error);  // what the demuxer said on its way to the end
            return false;
        }
        if (rc < 0) {
            *error = "the stream cannot be read on (" + ffmpegError(rc) + ")";
            return false;
        }
        if (reportedDamage(error)) {
            av_packet_unref(packet);
            return false;
        }
        if (packet->stream_index == stream_) return true;
        av_packet_unref(packet);
    }
}

}  // namespace pixpower
