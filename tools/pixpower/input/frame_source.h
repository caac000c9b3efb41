#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "tools/pixpower/input/ffmpeg_owners.h"
#include "tools/pixpower/input/rgba_image.h"

namespace pixpower {

class RecordingReader;

// What every input hands over, whatever it is: a frame as FFmpeg's decoders give one (a
// still's RGBA pixels are wrapped as such a frame, without a copy), where it starts on
// the source's time line in ticks of its time base from the first frame, and how long it
// lasts where the source says (0 when it does not).
struct SourceFrame {
    std::shared_ptr<AVFrame> frame;
    int64_t ticks = 0;
    int64_t ownDuration = 0;
};

// Stills, screenshot series and recordings: one way to take their frames in order.
class FrameSource {
public:
    enum class Next { Frame, End, Damaged };

    virtual ~FrameSource() = default;
    // The next frame; Damaged: the source cannot be read on from here, `why` says why and
    // where. Throws Failure naming the source when it cannot be read at all.
    virtual Next next(SourceFrame* out, std::string* why) = 0;
    // The next frame's times, for a frame nobody will measure: a source that can tell them
    // without decoding (a screenshot series) leaves out->frame empty.
    virtual Next skip(SourceFrame* out, std::string* why) { return next(out, why); }
    // Where the first frame lies on the source's own clock, in seconds: a screenshot
    // series keeps its csv's times; a recording's frames count from its first.
    virtual double origin() const { return 0; }
    virtual AVRational timeBase() const = 0;
    // Where the source says it ends, in ticks from its first frame, once that is known;
    // -1 when it does not say.
    virtual int64_t declaredEnd() const = 0;
    virtual std::string codecName() const = 0;
    virtual int width() const = 0;  // as the source declares them before its first frame
    virtual int height() const = 0;
    // The display rotation a recording declares, in degrees.
    virtual std::optional<double> rotation() const { return std::nullopt; }
    // A recording in a file of its own, which can be read again from its start: its reader,
    // for reading it by packets instead of next(). Else nullptr.
    virtual RecordingReader* recording() { return nullptr; }
};

// A PNG or a screencap dump as a source of one frame. Throws Failure naming the file.
// `namedInFile`: named by a row of another file, read only when it is a regular file.
std::unique_ptr<FrameSource> openStill(const std::string& path, bool namedInFile = false);
// A still's one frame, the one way every command takes it. Throws Failure naming the file.
SourceFrame readStill(const std::string& path, bool namedInFile = false);

// What a timeline is made from: a screenshot series (a csv whose header is seconds,image)
// or a recording FFmpeg reads. Throws Failure naming the file.
std::unique_ptr<FrameSource> openMoving(const std::string& path);

// The frame shown at `seconds` on the source's clock (see origin()): the last that starts
// at or before it. Throws Failure (with no subject) when the time is before the first frame
// or not before the end, or the source is damaged before it.
SourceFrame frameAt(FrameSource& source, double seconds);

// `image` as a frame (AV_PIX_FMT_RGBA over its pixels, which it keeps alive).
std::shared_ptr<AVFrame> frameOfImage(std::shared_ptr<const RgbaImage> image);

}  // namespace pixpower
