#include "tools/pixpower/input/frame_clock.h"

#include <algorithm>
#include <cstdio>

namespace pixpower {

std::string FrameClock::place(int64_t pts, int64_t own, int64_t* ticks, int64_t* ownDuration) {
    if (pts == AV_NOPTS_VALUE) pts = 0;
    if (first_ == AV_NOPTS_VALUE) first_ = pts;
    // Time that runs backwards (two recordings joined end to end) cannot be laid on one
    // line: what came before is reported, as far as it goes, and no more.
    if (last_ != AV_NOPTS_VALUE && pts < last_) {
        return "timestamps go back, from " + secondsText(last_ - first_) + " s to " + secondsText(pts - first_) + " s";
    }
    // Time that leaps forward far beyond anything the stream has shown (a timestamp
    // written wrong) is damage too: the frame would be held for all of it.
    if (last_ != AV_NOPTS_VALUE) {
        const std::string jump = leapsForward(pts);
        if (!jump.empty()) return jump;
        longestGap_ = std::max(longestGap_, pts - last_);
    }
    // A repeated timestamp still moves on by a tick, so that no frame has a negative length.
    if (last_ != AV_NOPTS_VALUE && pts == last_) pts = last_ + 1;
    last_ = pts;
    *ticks = pts - first_;
    *ownDuration = own > 0 ? own : 0;
    lastOwn_ = *ownDuration;
    return "";
}

int64_t FrameClock::declaredEnd() const {
    if (declaredEnd_ == AV_NOPTS_VALUE || first_ == AV_NOPTS_VALUE) return -1;
    return declaredEnd_ - first_;
}

std::string FrameClock::secondsText(int64_t ticks) const {
    char text[32];
    snprintf(text, sizeof(text), "%.2f", static_cast<double>(ticks) * timeBase_.num / timeBase_.den);
    return text;
}

std::string FrameClock::leapsForward(int64_t pts) const {
    const double gap = static_cast<double>(pts - last_) * timeBase_.num / timeBase_.den;
    const double longest = static_cast<double>(longestGap_) * timeBase_.num / timeBase_.den;
    const std::string jump = "timestamps jump from " + secondsText(last_ - first_) + " s to " +
                             secondsText(pts - first_) + " s";
    if (gap > kLongestPauseSeconds && gap > 100 * longest) {
        return jump + ", a pause far longer than any before it";
    }
    const int64_t declared = declaredEnd();
    if (declared > 0) {
        const double end = static_cast<double>(declared) * timeBase_.num / timeBase_.den;
        const double at = static_cast<double>(pts - first_) * timeBase_.num / timeBase_.den;
        if (at > end + std::max(10.0, end)) return jump + ", far past the " + secondsText(declared) + " s the container declares";
    }
    return "";
}

}  // namespace pixpower
