#include "tools/pixpower/timeline/frame_measures.h"

#include <optional>

#include "tools/pixpower/base/failure.h"
#include "tools/pixpower/estimate/estimate_pool.h"
#include "tools/pixpower/estimate/frame_estimate.h"
#include "tools/pixpower/panel/panel_frame.h"
#include "tools/pixpower/timeline/same_pixels.h"

namespace pixpower {

void measureFrame(const AVFrame& frame, const TimelineSettings& settings, const std::vector<int>& levels,
                  PanelRowCache* rowCache, PanelLastFrame* last, FrameResult* result) {
    try {
        FrameFigures figures = estimateAtLevels(frame, levels, settings.params, settings.colour);
        result->sampled = std::move(figures.sampled);
        result->fullScan = std::move(figures.fullScan);
        if (settings.panel) {
            result->panel = panelPowers(*settings.panel, frame, levels, settings.colour, rowCache, last, &figures.repeatsAbove);
        }
    } catch (const Failure& failure) {
        throw Failure("frame " + std::to_string(result->index) + ": " + failure.reason());
    }
}

double ticksToSeconds(int64_t ticks, AVRational timeBase) {
    return static_cast<double>(ticks) * timeBase.num / timeBase.den;
}

void FrameTally::add(bool sized, int width, int height, const AVFrame* pixels, int64_t ticks, int64_t own) {
    if (!sized) {
        // timed only
    } else if (t_->framesDecoded == 0) {
        span_->firstStart = ticks;
        t_->colour = frameColour(pixels, settings_.colour);
        t_->width = static_cast<uint32_t>(width);
        t_->height = static_cast<uint32_t>(height);
    } else if (static_cast<uint32_t>(width) != lastWidth_ || static_cast<uint32_t>(height) != lastHeight_) {
        // Each frame is measured at its own size; the report says where it changed.
        t_->sizeChanges.push_back(SizeChange{t_->origin + ticksToSeconds(ticks, source_.timeBase()),
                                             static_cast<uint32_t>(width), static_cast<uint32_t>(height)});
    }
    if (sized) {
        lastWidth_ = static_cast<uint32_t>(width);
        lastHeight_ = static_cast<uint32_t>(height);
    }
    span_->lastStart = ticks;
    span_->lastOwnDuration = own;
    ++t_->framesDecoded;
    if (settings_.progress) {
        const auto now = std::chrono::steady_clock::now();
        if (now - lastProgress_ > std::chrono::milliseconds(200)) {
            lastProgress_ = now;
            const int64_t end = source_.declaredEnd();
            const AVRational tb = source_.timeBase();
            settings_.progress(ticksToSeconds(ticks, tb), end > 0 ? ticksToSeconds(end, tb) : -1);
        }
    }
}

void takeRepeatedFigures(const FrameResults& results) {
    for (const std::unique_ptr<FrameResult>& r : results) {
        if (r->sameAs == nullptr) continue;
        r->sampled = r->sameAs->sampled;
        r->fullScan = r->sameAs->fullScan;
        r->panel = r->sameAs->panel;
    }
}

FrameResults measureFrames(FrameSource& source, const TimelineSettings& settings, const std::vector<int>& levels,
                           Timeline* t, FrameSpan* span) {
    FrameResults results;
    FrameTally tally(settings, source, t, span);
    // With one core to run on, a worker would only take turns with the decoder there: each
    // frame is measured as it comes out instead, while its pixels are still in the cache.
    // So too without a panel model: the device's sums cost a fraction of decoding the frame
    // (which runs in one thread), and read where it was decoded they cost less than a worker
    // on another core fetching the frame (about 1.3 against 1.44 of decoding alone, list app,
    // 4 cores); the panel's figure is dear enough for the workers to pay.
    const bool onDecoderThread = usableCores() == 1 || !settings.panel;
    // The panel's row sums, for rows the frames before showed: declared before the pool,
    // whose workers use it until it finishes.
    PanelRowCache rowCache;
    PanelLastFrame last;  // the frame measured before, on the decoding thread
    std::optional<EstimatePool> pool;
    if (!onDecoderThread) pool.emplace(workersBesideDecoder());
    // The last frame measured: a screen that does not change between interactions decodes
    // to the same pixels, and such a frame takes its figures instead of being measured.
    std::shared_ptr<AVFrame> previous;
    FrameResult* previousResult = nullptr;
    for (;;) {
        SourceFrame next;
        std::string why;
        const bool measured = (t->framesDecoded % settings.every) == 0;
        // A frame --every passes over is only timed where the source can do without its pixels.
        const FrameSource::Next got = measured ? source.next(&next, &why) : source.skip(&next, &why);
        if (got == FrameSource::Next::End) break;
        if (got == FrameSource::Next::Damaged) {
            t->complete = false;
            t->stopReason = why;
            break;
        }
        if (measured) {
            results.push_back(std::make_unique<FrameResult>());
            FrameResult* result = results.back().get();
            result->index = t->framesDecoded;
            result->ticks = next.ticks;
            std::shared_ptr<AVFrame> pixels = next.frame;
            if (previous && samePixels(*previous, *pixels)) {
                result->sameAs = previousResult;
                ++t->framesRepeated;
            } else {
                // A frame that cannot be measured stops the decoding here.
                if (onDecoderThread) {
                    measureFrame(*pixels, settings, levels, &rowCache, &last, result);
                } else {
                    pool->submit([pixels, result, &settings, &levels, &rowCache] {
                        // Each worker's frame before, a few frames back: workers take the
                        // frames in their order.
                        static thread_local PanelLastFrame workersLast;
                        measureFrame(*pixels, settings, levels, &rowCache, &workersLast, result);
                    });
                }
                previous = pixels;
                previousResult = result;
            }
        }
        tally.add(next.frame.get(), next.ticks, next.ownDuration);
    }
    if (pool) pool->finish();
    takeRepeatedFigures(results);
    return results;
}

}  // namespace pixpower
