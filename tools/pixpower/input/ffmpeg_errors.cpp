/*
 * Takes over FFmpeg's process-wide log and passes on only errors from demuxers, decoders and
 * inputs. Each FfmpegErrors object enters itself in a shared set when built and leaves it when
 * destroyed. The callback looks up the logging context's tag in that set, and tells every open
 * object when it finds no match. Locks are taken in one order, openMutex and then the object's own
 * mutex_.
 */
#include "tools/pixpower/input/ffmpeg_errors.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include <cstdio>
#include <set>

#include "tools/pixpower/base/text_format.h"

namespace pixpower {
namespace {

std::mutex openMutex;
std::set<FfmpegErrors*> open;  // guarded by openMutex

// The reader a logging context belongs to: its own tag, else its parent's.
FfmpegErrors* tagOf(void* context) {
    // The depth limit ends the walk up the parents even if their links were to form a loop.
    for (int depth = 0; context != nullptr && depth < 8; ++depth) {
        // A logging context starts with a pointer to its AVClass, so the class can be read before
        // the context's type is known; comparing it is what justifies the casts below.
        const AVClass* avClass = *static_cast<AVClass**>(context);
        if (avClass == nullptr) return nullptr;
        if (avClass == avcodec_get_class()) return static_cast<FfmpegErrors*>(static_cast<AVCodecContext*>(context)->opaque);
        if (avClass == avformat_get_class()) return static_cast<FfmpegErrors*>(static_cast<AVFormatContext*>(context)->opaque);
        if (avClass->parent_log_context_offset == 0) return nullptr;
        context = *reinterpret_cast<void**>(static_cast<uint8_t*>(context) + avClass->parent_log_context_offset);
    }
    return nullptr;
}

void record(void* context, int level, const char* format, va_list arguments) {
    // FFmpeg's levels rise with verbosity, so a greater number is less severe.
    if (level > AV_LOG_ERROR || context == nullptr) return;
    const AVClass* avClass = *static_cast<AVClass**>(context);
    if (avClass == nullptr) return;
    const AVClassCategory category = avClass->get_category != nullptr ? avClass->get_category(context)
                                                                      : avClass->category;
    // The stream's own readers; a converter's complaint is no damage to the recording.
    if (category != AV_CLASS_CATEGORY_DEMUXER && category != AV_CLASS_CATEGORY_DECODER &&
        category != AV_CLASS_CATEGORY_INPUT) {
        return;
    }
    char text[256];
    vsnprintf(text, sizeof(text), format, arguments);
    std::string part = text;
    // Noted before the trimming below removes the newline.
    const bool ends = !part.empty() && part.back() == '\n';
    while (!part.empty() && (part.back() == '\n' || part.back() == ' ' || part.back() == '.')) part.pop_back();
    const std::string origin = avClass->item_name != nullptr ? avClass->item_name(context) : "FFmpeg";
    // Held while the objects are called, so a destructor on another thread waits in its erase
    // until the call is over.
    std::lock_guard<std::mutex> lock(openMutex);
    FfmpegErrors* tag = tagOf(context);
    // The tag is only compared as a pointer until the set confirms it, so one whose object is gone
    // is not dereferenced.
    if (tag != nullptr && open.count(tag) != 0) {
        tag->record(origin, part, ends);
        return;
    }
    for (FfmpegErrors* each : open) each->record(origin, part, ends);
}

}  // namespace

void installFfmpegLog() {
    static std::once_flag installed;
    std::call_once(installed, [] { av_log_set_callback(record); });
}

FfmpegErrors::FfmpegErrors() {
    std::lock_guard<std::mutex> lock(openMutex);
    open.insert(this);
}

FfmpegErrors::~FfmpegErrors() {
    std::lock_guard<std::mutex> lock(openMutex);
    open.erase(this);
}

std::string FfmpegErrors::latest() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return latest_;
}

// Counts calls, not whole messages: the two-part CRC message adds 2. The origin is written only at
// the start of a line, not before its later parts.
void FfmpegErrors::record(const std::string& origin, const std::string& part, bool ends) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A message FFmpeg writes in parts ("slice CRC mismatch 1A2B!", then "at 1.4 seconds")
    // continues the line until one ends it.
    if (continuing_) latest_ += " " + excerpt(part, 120);
    else latest_ = origin + ": " + excerpt(part, 120);
    continuing_ = !ends;
    ++count_;
}

}  // namespace pixpower
