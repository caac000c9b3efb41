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
std::string latest;  // guarded by mutex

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
    std::string line = text;
    while (!line.empty() && (line.back() == '\n' || line.back() == ' ' || line.back() == '.')) line.pop_back();
    std::lock_guard<std::mutex> lock(mutex);
    latest = std::string(avClass->item_name != nullptr ? avClass->item_name(context) : "FFmpeg") + ": " +
                    excerpt(line, 120);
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
