#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/pixpower/base/file_descriptor.h"
#include "tools/pixpower/input/ffmpeg_errors.h"
#include "tools/pixpower/input/ffmpeg_owners.h"
#include "tools/pixpower/input/frame_clock.h"
#include "tools/pixpower/input/rgba_image.h"

namespace pixpower {

// The video frames of a recording, decoded in order with their timestamps, through
// FFmpeg's libraries: any container and codec they read.
class RecordingReader {
public:
    RecordingReader();
    ~RecordingReader();
    RecordingReader(const RecordingReader&) = delete;
    RecordingReader& operator=(const RecordingReader&) = delete;

    // Throws Failure naming the file when it holds no video FFmpeg can decode.
    void open(const std::string& path);
    // The same from open descriptor `fd` (a pipe, which it takes over), whose first bytes
    // `head` were read already; they go to FFmpeg first.
    void open(const std::string& path, int fd, std::string head);

    enum class Next { Frame, End, Damaged };
    // The next frame, its start in ticks of timeBase() from the first frame, and, where
    // the stream says, its own duration in ticks (0 when it does not). Damaged: the
    // stream cannot be read on from here, `error` says why and where: a decoding error,
    // damage FFmpeg reported in its log, timestamps that go back, or that leap forward by
    // more than kLongestPauseSeconds and 100 times any gap before, or far past the
    // declared end (by more than that length, and at least 10 s).
    Next next(AVFrame* frame, int64_t* ticks, int64_t* ownDuration, std::string* error);

    AVRational timeBase() const { return timeBase_; }
    int width() const { return decoder_->width; }
    int height() const { return decoder_->height; }
    std::string codecName() const { return decoder_->codec->name; }
    // The display rotation the stream declares, in degrees as FFmpeg's
    // av_display_rotation_get gives it, if any.
    std::optional<double> rotation() const { return rotation_; }
    // Where the container says the video ends, in ticks from the first frame, once the
    // first frame is known; -1 when it does not say.
    int64_t declaredEnd() const { return clock_.declaredEnd(); }

    // The same stream as packets, for decoders of one's own (next() and these do not mix):
    // the video stream's next packet, false at the end or, with `error` set, where the
    // stream cannot be read on (or FFmpeg reported damage in it).
    bool readPacket(AVPacket* packet, std::string* error);
    const AVStream& stream() const { return *input_->streams[stream_]; }
    // Whether the container gives its frames timestamps (a raw stream's are made up).
    bool timed() const { return (input_->iformat->flags & AVFMT_NOTIMESTAMPS) == 0; }
    // The clock its frames are laid on; a reader of packets lays them there itself.
    FrameClock& clock() { return clock_; }
    // The stream's codec parameters, a copy of its own for another thread, and a decoder of
    // them set up as this reader's own, logging into `errors` (safe on any thread).
    CodecParametersPtr parameters() const;
    CodecContextPtr makeDecoder(const std::string& path, const AVCodecParameters& parameters, FfmpegErrors* errors) const;

private:
    // The steps of open(): the container, the video stream to follow (its decoder), the
    // decoder set up, and what the stream declares of its rotation and length.
    void openContainer(const std::string& path);
    const AVCodec* chooseVideoStream(const std::string& path);
    void openDecoder(const std::string& path, const AVCodec* codec);
    void readDeclarations();
    bool receive(AVFrame* frame, int64_t* ticks, int64_t* ownDuration, std::string* error, Next* result);
    // Whether FFmpeg reported damage since the file was opened, and then where and what.
    bool reportedDamage(std::string* error);
    // How far a frame without a timestamp starts after the one before, in ticks; 0 when
    // nothing says.
    int64_t untimedStep() const;

    static int readPipe(void* reader, uint8_t* buffer, int size);

    // A pipe's descriptor and what was read of it, and the I/O context FFmpeg reads it
    // through: declared before input_, so that they outlive it.
    FfmpegErrors errors_;  // what FFmpeg logs of this reader's contexts, outliving them
    FileDescriptor pipe_{-1};
    std::string head_;
    size_t headRead_ = 0;
    IoContextPtr io_;
    InputPtr input_;
    CodecContextPtr decoder_;
    PacketPtr packet_;
    int stream_ = -1;
    const AVCodec* codec_ = nullptr;
    AVRational timeBase_{1, 1};
    FrameClock clock_;
    uint64_t errorsSeen_ = 0;  // the error count once the file was open
    std::optional<double> rotation_;
    bool holding_ = false;   // a packet read but not yet taken by the decoder
    bool flushing_ = false;  // the input is read to its end
    bool ended_ = false;     // and the decoder told so
};

}  // namespace pixpower
