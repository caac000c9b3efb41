#include "tools/pixpower/input/ffmpeg_errors.h"

extern "C" {
#include <libavutil/log.h>
}

#include <atomic>
#include <cstdio>
#include <mutex>

#include "tools/pixpower/base/text_format.h"

namespace pixpower {
namespace {

std::mutex mutex;
std::atomic<uint64_t> count{0};
std::string latest;      // guarded by mutex
bool continuing = false;  // the latest message has not ended its line yet

void record(void* context, int level, const char* format, va_list arguments) {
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
    const bool ends = !part.empty() && part.back() == '\n';
    while (!part.empty() && (part.back() == '\n' || part.back() == ' ' || part.back() == '.')) part.pop_back();
    std::lock_guard<std::mutex> lock(mutex);
    // A message FFmpeg writes in parts ("slice CRC mismatch 1A2B!", then "at 1.4 seconds")
    // continues the line until one ends it.
    if (continuing) {
        latest += " " + excerpt(part, 120);
    } else {
        latest = std::string(avClass->item_name != nullptr ? avClass->item_name(context) : "FFmpeg") + ": " +
                 excerpt(part, 120);
    }
    continuing = !ends;
    ++count;
}

}  // namespace

uint64_t ffmpegErrorCount() {
    static std::once_flag installed;
    std::call_once(installed, [] { av_log_set_callback(record); });
    return count.load();
}

std::string latestFfmpegError() {
    std::lock_guard<std::mutex> lock(mutex);
    return latest;
}

}  // namespace pixpower
