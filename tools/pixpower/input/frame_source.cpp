/*
 * Opens a still, a screenshot series or a recording as a FrameSource, and finds the frame shown at
 * a given time. openMoving() chooses by the path's file type and then by whether it looks like a
 * series; a pipe or device goes through openPipe(), which can read its bytes only once. Two
 * classes here fit a loaded image and a RecordingReader to the same next() call. Since next() only
 * moves forward, frameAt() needs a source from which no frame has been taken yet, and leaves it
 * past the frame it returns.
 */
#include "tools/pixpower/input/frame_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tools/pixpower/base/failure.h"
#include "tools/pixpower/base/file_descriptor.h"
#include "tools/pixpower/input/text_file.h"
#include "tools/pixpower/base/text_format.h"
#include "tools/pixpower/input/load_image.h"
#include "tools/pixpower/input/recording_reader.h"
#include "tools/pixpower/input/screenshot_series.h"

namespace pixpower {
namespace {

// The image is loaded in the constructor, so a bad file fails at opening, and size and codec name
// are known before next().
class StillFrames : public FrameSource {
public:
    StillFrames(const std::string& path, bool namedInFile)
        : image_(std::make_shared<const RgbaImage>(loadImage(path, &codec_, namedInFile))) {}

    // Gives its frame once; each later call returns End and leaves `out` as it was. `why` is not
    // written, as a still has no Damaged case.
    Next next(SourceFrame* out, std::string*) override {
        if (given_) return Next::End;
        given_ = true;
        out->frame = frameOfImage(image_);
        out->ticks = 0;
        out->ownDuration = 0;
        return Next::Frame;
    }
    // The one tick a still hands out is 0, so its time is 0 s in this or any other base.
    AVRational timeBase() const override { return AVRational{1, 1000}; }
    int64_t declaredEnd() const override { return -1; }
    std::string codecName() const override { return codec_; }
    int width() const override { return static_cast<int>(image_->width); }
    int height() const override { return static_cast<int>(image_->height); }

private:
    // Must stay declared before image_: members are initialized in this order, and image_'s
    // initializer has loadImage() write the kind into codec_.
    std::string codec_;
    std::shared_ptr<const RgbaImage> image_;
    bool given_ = false;
};

class RecordingFrames : public FrameSource {
public:
    explicit RecordingFrames(const std::string& path) : file_(true) { reader_.open(path); }
    RecordingFrames(const std::string& path, int fd, std::string head) { reader_.open(path, fd, std::move(head)); }

    Next next(SourceFrame* out, std::string* why) override {
        // Every call allocates a new AVFrame, because callers may still hold the earlier ones
        // through their shared_ptr.
        std::shared_ptr<AVFrame> frame(av_frame_alloc(), FrameFreer());
        if (!frame) throw Failure("out of memory");
        switch (reader_.next(frame.get(), &out->ticks, &out->ownDuration, why)) {
            case RecordingReader::Next::Frame: out->frame = std::move(frame); return Next::Frame;
            case RecordingReader::Next::Damaged: return Next::Damaged;
            case RecordingReader::Next::End: break;
        }
        return Next::End;
    }
    AVRational timeBase() const override { return reader_.timeBase(); }
    int64_t declaredEnd() const override { return reader_.declaredEnd(); }
    std::string codecName() const override { return reader_.codecName(); }
    int width() const override { return reader_.width(); }
    int height() const override { return reader_.height(); }
    std::optional<double> rotation() const override { return reader_.rotation(); }
    // A pipe cannot be read again from its start, so only a recording opened by its path offers
    // its reader.
    RecordingReader* recording() override { return file_ ? &reader_ : nullptr; }

private:
    RecordingReader reader_;
    bool file_ = false;  // a file, not a pipe
};

// A pipe or a device (a csv through <(...), a recording from another program) is read
// once: its first bytes tell a series from a recording, and go on to whichever it is.
std::unique_ptr<FrameSource> openPipe(const std::string& path) {
    FileDescriptor fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) throw Failure(path, strerror(errno));
    std::string head;
    char buffer[32];
    // A pipe may give fewer bytes than asked, so reading goes on until 32 are in hand or the input
    // ends: after a read of 10 the next asks for 22. Shorter input goes on with what it has.
    while (head.size() < sizeof(buffer)) {
        const ssize_t n = read(fd.get(), buffer, sizeof(buffer) - head.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw Failure(path, std::string("read error (") + strerror(errno) + ")");
        if (n == 0) break;
        head.append(buffer, static_cast<size_t>(n));
    }
    if (head.empty()) throw Failure(path, "is empty: neither a screenshot series nor a recording");
    // Both ways pass `head` on, since those bytes cannot be read from the pipe a second time. The
    // series' text is read here while fd is still open; a recording takes the descriptor over.
    if (startsLikeScreenshotSeries(head)) {
        return openScreenshotSeries(path, readRestOf(fd.get(), path, "a csv of seconds,image rows", kMaxSeriesFileBytes, head));
    }
    return std::make_unique<RecordingFrames>(path, fd.release(), head);
}

}  // namespace

std::shared_ptr<AVFrame> frameOfImage(std::shared_ptr<const RgbaImage> image) {
    std::shared_ptr<AVFrame> frame(av_frame_alloc(), FrameFreer());
    if (!frame) throw Failure("out of memory");
    frame->format = AV_PIX_FMT_RGBA;
    frame->width = static_cast<int>(image->width);
    frame->height = static_cast<int>(image->height);
    frame->color_range = AVCOL_RANGE_JPEG;
    // The buffer reference holds the image: the frame may outlive the source.
    auto* owner = new std::shared_ptr<const RgbaImage>(image);
    // The callback deletes just the heap-held shared_ptr, so the pixels go when their last owner
    // does. The read-only flag makes av_frame_make_writable() copy them first, which keeps the
    // const image unchanged for its other holders.
    frame->buf[0] = av_buffer_create(
        const_cast<uint8_t*>(image->rgba.data()), image->rgba.size(),
        [](void* opaque, uint8_t*) { delete static_cast<std::shared_ptr<const RgbaImage>*>(opaque); }, owner,
        AV_BUFFER_FLAG_READONLY);
    // FFmpeg does not call the callback when the creation fails, so the owner is deleted here.
    if (frame->buf[0] == nullptr) {
        delete owner;
        throw Failure("out of memory");
    }
    // buf[0] only keeps the memory alive; readers go by data and linesize. Rows are packed at 4
    // bytes a pixel: 1080 pixels make 4320 bytes.
    frame->data[0] = const_cast<uint8_t*>(image->rgba.data());
    frame->linesize[0] = static_cast<int>(image->width * 4);
    return frame;
}

SourceFrame frameAt(FrameSource& source, double seconds) {
    const AVRational tb = source.timeBase();
    const double origin = source.origin();
    // Seconds on the source's clock become ticks from its first frame: with origin 2 and a time
    // base of 1/1000, 3.5 s is tick 1500. It stays a double, so a time between two ticks is not
    // rounded onto a later frame.
    const double at = (seconds - origin) * tb.den / tb.num;
    if (at < 0) {
        throw Failure("starts at " + exactDouble(origin) + " s, after " + exactDouble(seconds) +
                      " s (its csv's own times are kept)");
    }
    SourceFrame shown, next;
    bool any = false;
    for (;;) {
        std::string why;
        const FrameSource::Next got = source.next(&next, &why);
        // Damage met while looking for the following frame fails too: whether another frame
        // started by `at` can no longer be told.
        if (got == FrameSource::Next::Damaged) throw Failure("damaged before " + exactDouble(seconds) + " s (" + why + ")");
        if (got == FrameSource::Next::End) break;
        if (static_cast<double>(next.ticks) > at) return shown;  // the first frame starts at 0
        shown = std::move(next);
        any = true;
    }
    if (!any) throw Failure("holds no video frames");
    // Past the last frame's start it is shown until the end, where the source says one.
    int64_t end = source.declaredEnd();
    // Without a declared end the last frame's own duration gives one: a start of 900 and 100 ticks
    // end at 1000, so tick 999 is shown and 1000 fails. With neither, the last frame stands for
    // any later time.
    if (end <= 0 && shown.ownDuration > 0) end = shown.ticks + shown.ownDuration;
    if (end <= 0 || at < static_cast<double>(end)) return shown;
    throw Failure("ends at " + exactDouble(origin + static_cast<double>(end) * tb.num / tb.den) +
                  " s; --at takes a time before its end, not " + exactDouble(seconds) + " s");
}

std::unique_ptr<FrameSource> openStill(const std::string& path, bool namedInFile) {
    return std::make_unique<StillFrames>(path, namedInFile);
}

SourceFrame readStill(const std::string& path, bool namedInFile) {
    SourceFrame frame;
    std::string why;
    // The source is gone after this statement; the frame stays valid because its buffer holds the
    // image.
    if (openStill(path, namedInFile)->next(&frame, &why) != FrameSource::Next::Frame) throw Failure(path, why);
    return frame;
}

std::unique_ptr<FrameSource> openMoving(const std::string& path) {
    struct stat info;
    // Tested first, since checking a pipe's content by path would use up the bytes its reader
    // needs. If stat() fails, the path goes on to the openers below.
    if (stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) return openPipe(path);
    if (stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size == 0) {
        throw Failure(path, "is empty: neither a screenshot series nor a recording");
    }
    if (looksLikeScreenshotSeries(path)) return openScreenshotSeries(path);
    return std::make_unique<RecordingFrames>(path);
}

}  // namespace pixpower
