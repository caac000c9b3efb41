#include "tools/pixpower/timeline/timeline.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>

#include "tools/pixpower/base/failure.h"
#include "tools/pixpower/estimate/frame_estimate.h"
#include "tools/pixpower/input/frame_source.h"
#include "tools/pixpower/estimate/estimate_pool.h"
#include "tools/pixpower/timeline/frame_measures.h"
#include "tools/pixpower/timeline/group_measures.h"

namespace pixpower {
namespace {

// Adds power × time over [from, to) ticks, split where the level changes and at whole
// seconds, to the totals and to the per-second sums.
class EnergyIntegrator {
public:
    // `origin`: the source's clock at its first frame, which the schedule's times are on.
    EnergyIntegrator(AVRational timeBase, const LevelSchedule& schedule, double origin) : timeBase_(timeBase) {
        // The first step holds from the start whatever its time, and so does a later one
        // before the source's first frame; a step that keeps the level is no change.
        const std::vector<int> levels = schedule.levels();
        for (const LevelStep& s : schedule.steps) {
            const size_t level = static_cast<size_t>(std::lower_bound(levels.begin(), levels.end(), s.level) - levels.begin());
            const int64_t at = &s == &schedule.steps[0] ? 0 : std::max<int64_t>(0, toTicks(s.seconds - origin));
            if (!stepLevels_.empty() && stepLevels_.back() == level) continue;
            if (!changes_.empty() && changes_.back() == at) {
                stepLevels_.back() = level;  // the later of two steps at one time holds
                if (stepLevels_.size() > 1 && stepLevels_[stepLevels_.size() - 2] == level) {
                    changes_.pop_back();
                    stepLevels_.pop_back();
                }
                continue;
            }
            changes_.push_back(at);
            stepLevels_.push_back(level);
        }
    }

    // The position in the schedule's levels() of the level in force at `ticks`, decided
    // in ticks like the change points, so a segment and its level always agree.
    size_t levelIndexAt(int64_t ticks) const {
        const auto after = std::upper_bound(changes_.begin() + 1, changes_.end(), ticks);
        return stepLevels_[static_cast<size_t>(after - changes_.begin()) - 1];
    }

    // Calls f(start, end, level position) for each stretch of [from, to) ticks at one level.
    template <typename F>
    void forEachLevelStretch(int64_t from, int64_t to, F f) const {
        while (from < to) {
            const auto next = std::upper_bound(changes_.begin(), changes_.end(), from);
            const int64_t end = next == changes_.end() ? to : std::min(to, *next);
            f(from, end, levelIndexAt(from));
            from = end;
        }
    }

    // Sums are in power × ticks, exact for whole tick counts; seconds come at the end.
    // For the per-second means each stretch at one level is split at whole seconds: the
    // seconds it covers whole are kept as one run, so that what is kept grows with the
    // frames and the level changes, not with the length of time they cover.
    void add(int64_t from, int64_t to, const FrameResult& r) {
        forEachLevelStretch(from, to, [&](int64_t start, int64_t stop, size_t level) {
            const double sampled = r.sampled[level], full = r.fullScan[level], panel = r.panel.empty() ? 0 : r.panel[level];
            sampled_ += sampled * static_cast<double>(stop - start);
            full_ += full * static_cast<double>(stop - start);
            panel_ += panel * static_cast<double>(stop - start);
            while (start < stop) {
                const int64_t second = secondOf(start);
                if (start == secondTicks(second) && secondTicks(second + 1) <= stop) {
                    // The last second covered whole, found by halving steps no longer than
                    // the stretch, so that no second asked of lies far past it.
                    int64_t last = second;
                    const int64_t span = static_cast<int64_t>(seconds(stop - start)) + 2;
                    int64_t step = 1;
                    while (step * 2 <= span) step *= 2;
                    for (; step > 0; step /= 2) {
                        if (secondTicks(last + step + 1) <= stop) last += step;
                    }
                    seconds_.push_back(SecondsRun{second, last + 1, sampled, full, panel, true});
                    start = secondTicks(last + 1);
                    continue;
                }
                const int64_t end = std::min(stop, secondTicks(second + 1));
                const double ticks = static_cast<double>(end - start);
                if (seconds_.empty() || seconds_.back().whole || seconds_.back().from != second) {
                    seconds_.push_back(SecondsRun{second, second + 1, 0, 0, 0, false});
                }
                seconds_.back().sampled += sampled * ticks;
                seconds_.back().full += full * ticks;
                seconds_.back().panel += panel * ticks;
                start = end;
            }
        });
    }

    double seconds(int64_t ticks) const { return ticksToSeconds(ticks, timeBase_); }
    double energySampled() const { return sampled_ * timeBase_.num / timeBase_.den; }
    double energyFull() const { return full_ * timeBase_.num / timeBase_.den; }
    double energyPanel() const { return panel_ * timeBase_.num / timeBase_.den; }

    // A row for each second, and one for each run of seconds an estimate covers whole.
    std::vector<TimelineSecond> perSecond(int64_t endTicks) const {
        std::vector<TimelineSecond> out;
        for (const SecondsRun& run : seconds_) {
            const int64_t from = secondTicks(run.from);
            const int64_t to = std::min(endTicks, secondTicks(run.to));
            if (to <= from) break;
            if (run.whole) {
                out.push_back(TimelineSecond{seconds(from), seconds(to), run.sampled, run.full, run.panel});
                continue;
            }
            const double ticks = static_cast<double>(to - from);
            out.push_back(TimelineSecond{seconds(from), seconds(to), run.sampled / ticks, run.full / ticks, run.panel / ticks});
        }
        return out;
    }

    // A time past any recording (a levels file in milliseconds, a change at 10^15 s) stays
    // past its end instead of wrapping round to the start.
    int64_t toTicks(double secondsValue) const {
        const double ticks = secondsValue * timeBase_.den / timeBase_.num;
        constexpr double kBeyond = 4e18;
        return ticks >= kBeyond ? static_cast<int64_t>(kBeyond) : std::llround(ticks);
    }

private:
    // Where whole second `s` starts, rounded to the nearest tick as FFmpeg rescales.
    int64_t secondTicks(int64_t s) const { return av_rescale_q(s, AVRational{1, 1}, timeBase_); }

    int64_t secondOf(int64_t ticks) const {
        int64_t s = static_cast<int64_t>(std::floor(seconds(ticks)));
        while (secondTicks(s + 1) <= ticks) ++s;
        while (s > 0 && secondTicks(s) > ticks) --s;
        return s;
    }
    AVRational timeBase_;
    std::vector<int64_t> changes_;    // each step's start, in ticks
    std::vector<size_t> stepLevels_;  // each step's level, by position in levels()
    // Seconds [from, to): a run covered whole by one estimate at one level holds its powers,
    // a single second the sums of power × ticks over its pieces.
    struct SecondsRun {
        int64_t from, to;
        double sampled, full, panel;
        bool whole;
    };
    double sampled_ = 0, full_ = 0, panel_ = 0;
    std::vector<SecondsRun> seconds_;
};

// Where the last frame ends: the source's declared end, else its own duration, else the
// mean frame interval. A stream that stops short of its declared end was cut.
int64_t timelineEnd(const FrameSource& source, const FrameSpan& span, Timeline* t) {
    const AVRational tb = source.timeBase();
    int64_t lastEnd = span.lastStart + span.lastOwnDuration;
    if (span.lastOwnDuration == 0 && t->framesDecoded > 1) {
        lastEnd = span.lastStart + (span.lastStart - span.firstStart) / (t->framesDecoded - 1);
    }
    const int64_t declared = source.declaredEnd();
    if (declared > 0) t->declaredDuration = ticksToSeconds(declared, tb);
    if (!t->complete || declared <= span.lastStart) return lastEnd;
    // A single frame without a duration of its own (a still screen) has no interval to
    // judge a cut by: it lasts to the declared end.
    const int64_t interval = std::max<int64_t>(1, lastEnd - span.lastStart);
    if (lastEnd > span.lastStart && declared > lastEnd + 2 * interval) {
        t->complete = false;
        t->stopReason = "the stream ends before the length its container declares";
        return lastEnd;
    }
    return declared;
}

// Each estimate held until the next one (the last to `end`), split where the level
// changes: the rows, the energy, the means and the seconds.
void integrate(const FrameResults& results, int64_t end, const LevelSchedule& schedule,
               AVRational tb, Timeline* t) {
    const std::vector<int> levels = schedule.levels();
    EnergyIntegrator integrator(tb, schedule, t->origin);
    for (size_t i = 0; i < results.size(); ++i) {
        const FrameResult& r = *results[i];
        const int64_t holdEnd = i + 1 < results.size() ? results[i + 1]->ticks : end;
        integrator.add(r.ticks, holdEnd, r);
        // One row for each stretch of the frame's time at one level, so that the rows add up
        // to the energy; a frame that holds no time has none.
        integrator.forEachLevelStretch(r.ticks, holdEnd, [&](int64_t from, int64_t to, size_t level) {
            t->frames.push_back(TimelineFrame{r.index, t->origin + integrator.seconds(from), integrator.seconds(to - from),
                                              levels[level], r.sampled[level], r.fullScan[level],
                                              r.panel.empty() ? 0 : r.panel[level]});
        });
    }
    t->framesEstimated = static_cast<int64_t>(results.size());
    t->duration = integrator.seconds(end);
    t->energySampled = integrator.energySampled();
    t->energyFullScan = integrator.energyFull();
    t->energyPanel = integrator.energyPanel();
    t->seconds = integrator.perSecond(end);
    for (TimelineSecond& second : t->seconds) {
        second.from += t->origin;
        second.to += t->origin;
    }
    const size_t firstLevel = integrator.levelIndexAt(results[0]->ticks);
    t->meanSampled = t->duration > 0 ? t->energySampled / t->duration : results[0]->sampled[firstLevel];
    t->meanFullScan = t->duration > 0 ? t->energyFullScan / t->duration : results[0]->fullScan[firstLevel];
    if (!results[0]->panel.empty()) {
        t->meanPanel = t->duration > 0 ? t->energyPanel / t->duration : results[0]->panel[firstLevel];
    }
    t->differencePercent = errorPercent(t->energySampled, t->energyFullScan);
}

// Whether a recording's groups are worth decoding apart: every frame measured (which frame
// --every takes is known only in order), and cores for the groups to run on.
bool groupsPay(const TimelineSettings& settings) {
    switch (settings.groups) {
        case TimelineSettings::Groups::Never: return false;
        case TimelineSettings::Groups::Always: return settings.every == 1;
        case TimelineSettings::Groups::WhereTheyPay: break;
    }
    return settings.every == 1 && usableCores() > 1;
}

}  // namespace

Timeline computeTimeline(const std::string& path, const TimelineSettings& settings) {
    Timeline timeline;
    Timeline* t = &timeline;
    t->file = path;
    try {
        std::unique_ptr<FrameSource> source;
        auto open = [&] {
            source = openMoving(path);
            t->codec = source->codecName();
            t->origin = source->origin();
            t->rotation = source->rotation();
            t->width = static_cast<uint32_t>(source->width());
            t->height = static_cast<uint32_t>(source->height());
        };
        open();
        const std::vector<int> levels = settings.levels.levels();
        FrameSpan span;
        FrameResults results;
        bool grouped = false;
        // Only a recording in a file is tried in groups: it can be read again, as one stream
        // from its start, where the groups could not stand for it (a pipe cannot).
        if (groupsPay(settings) && source->recording() != nullptr) {
            grouped = measureGroups(*source, path, settings, levels, t, &span, &results);
            if (!grouped) open();
        }
        if (!grouped) results = measureFrames(*source, settings, levels, t, &span);
        if (t->framesDecoded == 0) {
            throw Failure(t->complete ? "holds no video frames" : "no frame could be decoded (" + t->stopReason + ")");
        }
        integrate(results, timelineEnd(*source, span, t), settings.levels, source->timeBase(), t);
    } catch (const Failure& failure) {
        throw failure.about(path);
    }
    return timeline;
}

}  // namespace pixpower
