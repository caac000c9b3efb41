#include "tools/pixpower/timeline/group_measures.h"

#include <condition_variable>
#include <deque>
#include <mutex>

#include "tools/pixpower/base/failure.h"
#include "tools/pixpower/estimate/estimate_pool.h"
#include "tools/pixpower/input/group_cuts.h"
#include "tools/pixpower/input/group_decoder.h"
#include "tools/pixpower/timeline/same_pixels.h"

namespace pixpower {
namespace {

// Groups shorter than this are not cut from the one before: a decoder's start costs more
// than a few frames.
constexpr size_t kShortestGroup = 24;
// A group holding more than this of packets is not held at all: the stream is measured as
// one instead. A packet counts its bytes and what holding it costs besides (a stream of
// tiny packets is no smaller to hold).
constexpr size_t kLargestGroupBytes = 64u << 20;
constexpr size_t kPacketOverhead = 512;
// And the groups in hand at once hold no more than this, however many cores there are.
constexpr size_t kHeldBytes = 256u << 20;

// One group: its packets, then, once its worker is done, its frames' figures and the pixels
// the next group's first frame is compared with.
struct Group {
    struct Frame {
        int64_t pts, own;
        int width, height;
        std::unique_ptr<FrameResult> result;
        int repeats = -1;  // the earlier frame in the group whose pixels it has
    };
    std::vector<PacketPtr> packets;
    size_t bytes = 0;
    std::vector<Frame> frames;
    std::shared_ptr<AVFrame> first, lastMeasured;
    bool ok = false;

    std::mutex mutex;
    std::condition_variable doneChanged;
    bool done = false;

    void finish(bool decoded) {
        std::lock_guard<std::mutex> lock(mutex);
        ok = decoded;
        done = true;
        doneChanged.notify_all();
    }
    void wait() {
        std::unique_lock<std::mutex> lock(mutex);
        doneChanged.wait(lock, [this] { return done; });
    }
};

// Decodes and measures one group on a worker, repeats within it taking the figures of the
// frame they repeat, as measureFrames does. A frame is measured where it was decoded, while
// its pixels are in the core's cache (measured on other workers, the panel's figure took
// longer). The panel's rows seen before and its frame before are the group's own: one
// cache for all the workers would keep them waiting on each other.
void measureGroup(Group& g, const RecordingReader& reader, const AVCodecParameters& parameters, const std::string& path,
                  const TimelineSettings& settings, const std::vector<int>& levels) {
    PanelRowCache rowCache;
    PanelLastFrame last;  // the group's frame measured before
    bool decoded = false;
    int lastMeasured = -1;
    try {
        decoded = decodeGroup(reader, parameters, path, g.packets, [&](const AVFrame& decodedFrame) {
            std::shared_ptr<AVFrame> pixels(av_frame_clone(&decodedFrame), FrameFreer());
            if (!pixels) return false;
            Group::Frame f{decodedFrame.pts, frameOwnDuration(decodedFrame), decodedFrame.width, decodedFrame.height,
                           std::make_unique<FrameResult>()};
            if (g.lastMeasured && samePixels(*g.lastMeasured, *pixels)) {
                f.repeats = lastMeasured;
            } else {
                measureFrame(*pixels, settings, levels, &rowCache, &last, f.result.get());
                g.lastMeasured = pixels;
                lastMeasured = static_cast<int>(g.frames.size());
            }
            if (!g.first) g.first = pixels;
            g.frames.push_back(std::move(f));
            return true;
        });
    } catch (...) {
        // A frame that cannot be measured, or no memory: the stream measured as one says which.
        decoded = false;
    }
    g.packets.clear();
    g.finish(decoded);
}

// Lays the groups' frames end to end in order, as measureFrames would have taken them.
class Stitcher {
public:
    Stitcher(RecordingReader& reader, const FrameSource& source, const TimelineSettings& settings, Timeline* t,
             FrameSpan* span)
        : reader_(reader), tally_(settings, source, t, span), t_(t) {}

    // False where the group does not stand for what one decoder gives.
    bool add(Group& g) {
        if (!g.ok || g.frames.empty()) return false;
        const size_t from = results_.size();
        for (size_t i = 0; i < g.frames.size(); ++i) {
            Group::Frame& f = g.frames[i];
            // Timestamps that only rise, as one decoder over the stream keeps them too (the
            // clock then takes each as it is).
            if (reader_.clock().started() && f.pts <= reader_.clock().last()) return false;
            int64_t ticks = 0, own = 0;
            if (!reader_.clock().place(f.pts, f.own, &ticks, &own).empty()) return false;
            f.result->index = t_->framesDecoded;
            f.result->ticks = ticks;
            if (f.repeats >= 0) {
                f.result->sameAs = results_[from + static_cast<size_t>(f.repeats)].get();
                ++t_->framesRepeated;
            } else if (i == 0 && lastMeasured_ && samePixels(*lastMeasured_, *g.first)) {
                f.result->sameAs = lastMeasuredResult_;
                ++t_->framesRepeated;
            } else {
                lastMeasuredResult_ = f.result.get();
            }
            tally_.add(true, f.width, f.height, i == 0 ? g.first.get() : nullptr, ticks, own);
            results_.push_back(std::move(f.result));
        }
        if (g.lastMeasured) lastMeasured_ = g.lastMeasured;
        ++t_->groupsDecodedApart;
        return true;
    }

    FrameResults take() { return std::move(results_); }

private:
    RecordingReader& reader_;
    FrameTally tally_;
    Timeline* t_;
    FrameResults results_;
    std::shared_ptr<AVFrame> lastMeasured_;
    FrameResult* lastMeasuredResult_ = nullptr;
};

}  // namespace

bool measureGroups(FrameSource& source, const std::string& path, const TimelineSettings& settings,
                   const std::vector<int>& levels, Timeline* t, FrameSpan* span, FrameResults* results) {
    RecordingReader& reader = *source.recording();
    CodecParametersPtr parameters = reader.parameters();
    GroupCuts cuts(*parameters);
    if (!cuts.possible() || !reader.timed()) return false;
    const Timeline before = *t;
    const FrameSpan spanBefore = *span;
    bool stands = true;
    {
        Stitcher stitcher(reader, source, settings, t, span);
        std::deque<std::shared_ptr<Group>> running;
        // Declared after what its tasks use, so that it is joined before that goes.
        EstimatePool decoding(usableCores());
        size_t held = 0;  // the packets' bytes of the groups in hand
        auto start = [&](std::shared_ptr<Group> g) {
            held += g->bytes;
            running.push_back(g);
            const AVCodecParameters* p = parameters.get();
            decoding.submit([g, &reader, p, &path, &settings, &levels] { measureGroup(*g, reader, *p, path, settings, levels); });
        };
        auto stitchOldest = [&] {
            running.front()->wait();
            stands = stands && stitcher.add(*running.front());
            held -= running.front()->bytes;
            running.pop_front();
        };
        auto group = std::make_shared<Group>();
        PacketPtr packet(av_packet_alloc());
        if (!packet) throw Failure("out of memory");
        std::string error;
        while (stands) {
            if (!reader.readPacket(packet.get(), &error)) {
                stands = error.empty();
                break;
            }
            if (cuts.before(*packet) && group->packets.size() >= kShortestGroup) {
                start(group);
                group = std::make_shared<Group>();
                // A worker's group or so at a time in hand, each held until it is laid in order.
                while (stands && (running.size() > decoding.workers() || held > kHeldBytes)) stitchOldest();
            }
            group->bytes += static_cast<size_t>(packet->size) + kPacketOverhead;
            if (group->bytes > kLargestGroupBytes) stands = false;
            group->packets.push_back(std::move(packet));
            packet.reset(av_packet_alloc());
            if (!packet) throw Failure("out of memory");
        }
        if (stands && !group->packets.empty()) start(group);
        // Every group is waited for; once one does not stand, the rest are only let go.
        while (!running.empty()) stitchOldest();
        decoding.finish();
        if (stands) *results = stitcher.take();
    }
    if (!stands) {
        *t = before;
        *span = spanBefore;
        return false;
    }
    takeRepeatedFigures(*results);
    return true;
}

}  // namespace pixpower
