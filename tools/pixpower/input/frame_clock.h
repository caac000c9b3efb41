#pragma once

#include <cstdint>
#include <string>

extern "C" {
#include <libavutil/avutil.h>
#include <libavutil/frame.h>
#include <libavutil/rational.h>
}

namespace pixpower {

// A frame's own duration, in its stream's ticks, where the stream says (else 0 or less).
inline int64_t frameOwnDuration(const AVFrame& frame) {
#if LIBAVUTIL_VERSION_INT >= AV_VERSION_INT(57, 30, 100)  // FFmpeg 6 and later
    return frame.duration;
#else
    return frame.pkt_duration;
#endif
}

// A longer pause between two frames than any screen recording holds (a still screen
// records no frames, so pauses of minutes are normal).
constexpr double kLongestPauseSeconds = 3600;

// A recording's frames laid on one time line from the first, in ticks of the stream's time
// base, in the order they come out of the decoder; what cannot be laid on it is damage:
// timestamps that go back, or that leap forward by more than kLongestPauseSeconds and 100
// times any gap before, or far past the declared end (by more than that length, and at
// least 10 s).
class FrameClock {
public:
    explicit FrameClock(AVRational timeBase = AVRational{1, 1}) : timeBase_(timeBase) {}

    // Where the container says the video ends, on the stream's own clock (AV_NOPTS_VALUE: it
    // does not say).
    void declareEnd(int64_t absolute) { declaredEnd_ = absolute; }

    // Places the next frame at `pts` (AV_NOPTS_VALUE: 0), lasting `own` ticks where the stream
    // says (0 or less when it does not): its start from the first frame and its own duration,
    // or, empty, the damage it shows. A repeated timestamp moves on by a tick.
    std::string place(int64_t pts, int64_t own, int64_t* ticks, int64_t* ownDuration);

    bool started() const { return last_ != AV_NOPTS_VALUE; }
    int64_t last() const { return last_; }        // the latest frame's start, on the stream's clock
    int64_t lastOwn() const { return lastOwn_; }  // and its own duration
    // The declared end in ticks from the first frame, once that is known; -1 when none is.
    int64_t declaredEnd() const;
    // "12.34": ticks as seconds, and how far the frames have come ("0.00" before any).
    std::string secondsText(int64_t ticks) const;
    std::string reachedText() const { return started() ? secondsText(last_ - first_) : "0.00"; }

private:
    std::string leapsForward(int64_t pts) const;

    AVRational timeBase_;
    int64_t first_ = AV_NOPTS_VALUE;  // the first frame's timestamp
    int64_t last_ = AV_NOPTS_VALUE;   // the latest frame's timestamp
    int64_t declaredEnd_ = AV_NOPTS_VALUE;
    int64_t longestGap_ = 0;  // between two frames so far
    int64_t lastOwn_ = 0;
};

}  // namespace pixpower
