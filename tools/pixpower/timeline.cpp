#include "tools/pixpower/timeline.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "tools/pixpower/frame_estimate.h"
#include "tools/pixpower/banded_estimate.h"
#include "tools/pixpower/recording_reader.h"

namespace pixpower {
namespace {

// An estimated frame's figures at every level the schedule uses, so that its energy can
// follow level changes within the time it holds.
struct FrameResult {
    int64_t index = 0;
    int64_t ticks = 0;
    std::vector<double> sampled, fullScan;  // by position in the schedule's levels()
    std::string error;
};

struct Job {
    FramePtr frame;
    FrameResult* result;
};

// Converts and estimates frames on worker threads while the caller decodes the next
// ones; at most a few frames wait, so memory stays bounded.
class EstimatePool {
public:
    EstimatePool(const zelolun::PixPowerParams& params, std::vector<int> levels)
        : params_(params), levels_(std::move(levels)) {
        // Every core but the decoder's; at idle priority they take only what it leaves.
        const unsigned cores = std::max(2u, std::thread::hardware_concurrency());
        const unsigned workers = cores - 1;
        capacity_ = 2 * workers;
        for (unsigned i = 0; i < workers; ++i) threads_.emplace_back([this] { work(); });
    }
    ~EstimatePool() { finish(); }
    EstimatePool(const EstimatePool&) = delete;
    EstimatePool& operator=(const EstimatePool&) = delete;

    void submit(FramePtr frame, FrameResult* result) {
        std::unique_lock<std::mutex> lock(mutex_);
        // A full queue means the workers, not the decoder, hold the run up.
        if (jobs_.size() >= capacity_) urgent_ = true;
        roomFree_.wait(lock, [this] { return jobs_.size() < capacity_; });
        jobs_.push_back(Job{std::move(frame), result});
        jobReady_.notify_one();
    }

    // Waits for every submitted frame.
    void finish() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
            urgent_ = true;  // nothing left to decode: the rest waits for the workers alone
        }
        jobReady_.notify_all();
        for (std::thread& t : threads_) t.join();
        threads_.clear();
    }

private:
    void work() {
        // Idle priority while the decoder's threads are what the run waits for: these only
        // need the time it leaves. Once they hold it up (a full queue, or decoding done)
        // they return to normal, so that a busy machine cannot starve them.
        setPolicy(SCHED_IDLE);
        bool idle = true;
        BandedEstimator estimator;
        for (;;) {
            Job job;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                jobReady_.wait(lock, [this] { return done_ || !jobs_.empty(); });
                if (jobs_.empty()) return;
                job = std::move(jobs_.front());
                jobs_.pop_front();
                roomFree_.notify_one();
                if (idle && urgent_) {
                    setPolicy(SCHED_OTHER);
                    idle = false;
                }
            }
            estimate(estimator, job);
        }
    }

    static void setPolicy(int policy) {
        sched_param none{};
        none.sched_priority = 0;
        pthread_setschedparam(pthread_self(), policy, &none);
    }

    void estimate(BandedEstimator& estimator, Job& job) {
        BandedEstimator::Averages averages;
        if (!estimator.measure(job.frame.get(), params_.sampling, &averages, &job.result->error)) return;
        job.frame.reset();
        for (int level : levels_) {
            const uint8_t l = static_cast<uint8_t>(level);
            job.result->sampled.push_back(zelolun::evaluatePixPowerModel(averages.sampled, l, params_));
            job.result->fullScan.push_back(zelolun::evaluatePixPowerModel(averages.full, l, params_));
        }
    }

    const zelolun::PixPowerParams params_;
    const std::vector<int> levels_;
    size_t capacity_ = 2;
    std::mutex mutex_;
    std::condition_variable jobReady_, roomFree_;
    std::deque<Job> jobs_;
    bool done_ = false;
    bool urgent_ = false;  // under mutex_
    std::vector<std::thread> threads_;
};

double ticksToSeconds(int64_t ticks, AVRational timeBase) {
    return static_cast<double>(ticks) * timeBase.num / timeBase.den;
}

// Adds power × time over [from, to) ticks, split where the level changes and at whole
// seconds, to the totals and to the per-second sums.
class EnergyIntegrator {
public:
    EnergyIntegrator(AVRational timeBase, const LevelSchedule& schedule) : timeBase_(timeBase) {
        const std::vector<int> levels = schedule.levels();
        for (const LevelStep& s : schedule.steps) {
            changes_.push_back(toTicks(s.seconds));
            stepLevels_.push_back(static_cast<size_t>(
                std::lower_bound(levels.begin(), levels.end(), s.level) - levels.begin()));
        }
    }

    // The position in the schedule's levels() of the level in force at `ticks`, decided
    // in ticks like the change points, so a segment and its level always agree.
    size_t levelIndexAt(int64_t ticks) const {
        size_t step = 0;
        for (size_t i = 1; i < changes_.size() && changes_[i] <= ticks; ++i) step = i;
        return stepLevels_[step];
    }

    // Sums are in power × ticks, exact for whole tick counts; seconds come at the end.
    void add(int64_t from, int64_t to, const FrameResult& r) {
        while (from < to) {
            int64_t end = to;
            for (int64_t change : changes_) {
                if (change > from) {
                    end = std::min(end, change);
                    break;
                }
            }
            const int64_t second = secondOf(from);
            end = std::min(end, toTicks(static_cast<double>(second + 1)));
            const size_t level = levelIndexAt(from);
            const double ticks = static_cast<double>(end - from);
            sampled_ += r.sampled[level] * ticks;
            full_ += r.fullScan[level] * ticks;
            if (perSecond_.size() <= static_cast<size_t>(second)) perSecond_.resize(second + 1);
            perSecond_[second].first += r.sampled[level] * ticks;
            perSecond_[second].second += r.fullScan[level] * ticks;
            from = end;
        }
    }

    double seconds(int64_t ticks) const { return ticksToSeconds(ticks, timeBase_); }
    double energySampled() const { return sampled_ * timeBase_.num / timeBase_.den; }
    double energyFull() const { return full_ * timeBase_.num / timeBase_.den; }

    std::vector<TimelineSecond> perSecond(int64_t endTicks) const {
        std::vector<TimelineSecond> out;
        for (size_t s = 0; s < perSecond_.size(); ++s) {
            const int64_t from = toTicks(static_cast<double>(s));
            const int64_t to = std::min(endTicks, toTicks(static_cast<double>(s + 1)));
            if (to <= from) break;
            const double ticks = static_cast<double>(to - from);
            out.push_back(TimelineSecond{seconds(from), seconds(to), perSecond_[s].first / ticks,
                                         perSecond_[s].second / ticks});
        }
        return out;
    }

    int64_t toTicks(double secondsValue) const {
        return std::llround(secondsValue * timeBase_.den / timeBase_.num);
    }

private:
    int64_t secondOf(int64_t ticks) const {
        int64_t s = static_cast<int64_t>(std::floor(seconds(ticks)));
        while (toTicks(static_cast<double>(s + 1)) <= ticks) ++s;
        while (s > 0 && toTicks(static_cast<double>(s)) > ticks) --s;
        return s;
    }
    AVRational timeBase_;
    std::vector<int64_t> changes_;    // each step's start, in ticks
    std::vector<size_t> stepLevels_;  // each step's level, by position in levels()
    double sampled_ = 0, full_ = 0;
    std::vector<std::pair<double, double>> perSecond_;
};

}  // namespace

bool computeTimeline(const std::string& path, const TimelineSettings& settings, Timeline* t,
                     std::string* error) {
    RecordingReader reader;
    if (!reader.open(path, error)) return false;
    t->file = path;
    t->codec = reader.codecName();
    t->width = static_cast<uint32_t>(reader.width());
    t->height = static_cast<uint32_t>(reader.height());
    const AVRational tb = reader.timeBase();

    std::vector<std::unique_ptr<FrameResult>> results;
    int64_t firstStart = 0, lastStart = 0;  // of the decoded frames
    int64_t lastOwnDuration = 0;
    FramePtr frame(av_frame_alloc());
    if (!frame) {
        *error = "out of memory";
        return false;
    }
    // The first frame shows progress at once, then every 200 ms.
    auto lastProgress = std::chrono::steady_clock::now() - std::chrono::seconds(1);
    {
        EstimatePool pool(settings.params, settings.levels.levels());
        for (;;) {
            int64_t ticks = 0, ownDuration = 0;
            std::string why;
            const RecordingReader::Next next = reader.next(frame.get(), &ticks, &ownDuration, &why);
            if (next == RecordingReader::Next::End) break;
            if (next == RecordingReader::Next::Damaged) {
                t->complete = false;
                t->stopReason = why;
                break;
            }
            if (t->framesDecoded == 0) firstStart = ticks;
            lastStart = ticks;
            lastOwnDuration = ownDuration;
            if ((t->framesDecoded % settings.every) == 0) {
                results.push_back(std::make_unique<FrameResult>());
                results.back()->index = t->framesDecoded;
                results.back()->ticks = ticks;
                FramePtr copy(av_frame_clone(frame.get()));
                if (!copy) {
                    results.back()->error = "out of memory";
                    break;
                }
                pool.submit(std::move(copy), results.back().get());
            }
            av_frame_unref(frame.get());
            ++t->framesDecoded;
            if (settings.progress) {
                const auto now = std::chrono::steady_clock::now();
                if (now - lastProgress > std::chrono::milliseconds(200)) {
                    lastProgress = now;
                    const int64_t end = reader.declaredEnd();
                    settings.progress(ticksToSeconds(ticks, tb), end > 0 ? ticksToSeconds(end, tb) : -1);
                }
            }
        }
        pool.finish();
    }
    if (t->framesDecoded == 0) {
        *error = t->complete ? "holds no video frames" : "no frame could be decoded (" + t->stopReason + ")";
        return false;
    }
    for (const auto& r : results) {
        if (!r->error.empty()) {
            *error = "frame " + std::to_string(r->index) + ": " + r->error;
            return false;
        }
    }

    // Where the last frame ends: the stream's declared end, else its own duration, else
    // the mean frame interval. A stream that stops short of its declared end was cut.
    int64_t lastEnd = lastStart + lastOwnDuration;
    if (lastOwnDuration == 0 && t->framesDecoded > 1) {
        lastEnd = lastStart + (lastStart - firstStart) / (t->framesDecoded - 1);
    }
    const int64_t declared = reader.declaredEnd();
    if (declared > 0) t->declaredDuration = ticksToSeconds(declared, tb);
    int64_t end = lastEnd;
    if (t->complete && declared > lastStart) {
        const int64_t interval = std::max<int64_t>(1, lastEnd - lastStart);
        if (declared > lastEnd + 2 * interval) {
            t->complete = false;
            t->stopReason = "the stream ends before the length its container declares";
        } else {
            end = declared;
        }
    }

    EnergyIntegrator integrator(tb, settings.levels);
    const std::vector<int> levels = settings.levels.levels();
    for (size_t i = 0; i < results.size(); ++i) {
        const FrameResult& r = *results[i];
        const int64_t holdEnd = i + 1 < results.size() ? results[i + 1]->ticks : end;
        integrator.add(r.ticks, holdEnd, r);
        const size_t level = integrator.levelIndexAt(r.ticks);
        t->frames.push_back(TimelineFrame{r.index, integrator.seconds(r.ticks),
                                          integrator.seconds(holdEnd - r.ticks), levels[level],
                                          r.sampled[level], r.fullScan[level]});
    }
    t->duration = integrator.seconds(end);
    t->energySampled = integrator.energySampled();
    t->energyFullScan = integrator.energyFull();
    t->seconds = integrator.perSecond(end);
    t->meanSampled = t->duration > 0 ? t->energySampled / t->duration : t->frames[0].sampled;
    t->meanFullScan = t->duration > 0 ? t->energyFullScan / t->duration : t->frames[0].fullScan;
    t->differencePercent = errorPercent(t->energySampled, t->energyFullScan);
    t->coverage = describePattern(t->width, t->height, settings.params.sampling, false);
    return true;
}

}  // namespace pixpower
