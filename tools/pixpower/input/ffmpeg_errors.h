#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace pixpower {

// What FFmpeg's demuxers and decoders say only in their log (a resynchronisation past a
// damaged cluster, a slice CRC mismatch, invalid data): a recording that had any of it is
// damaged, however many frames still came out. FFmpeg's log is one for the process, so the
// program takes it over where it starts (installFfmpegLog): nothing of it reaches the
// terminal, and each error of a demuxer or decoder is counted for the reader whose
// context logged it.

// Installs the log callback, once; the program calls it where it starts.
void installFfmpegLog();

// Where one reader's errors are counted: its format and codec contexts carry it as their
// `opaque` (a decoder's thread copies inherit it). An error from a context that carries no
// tag (a decoder's private one, say) is counted for every reader open at the time. Lives
// as long as the contexts that carry it.
class FfmpegErrors {
public:
    FfmpegErrors();
    ~FfmpegErrors();
    FfmpegErrors(const FfmpegErrors&) = delete;
    FfmpegErrors& operator=(const FfmpegErrors&) = delete;

    uint64_t count() const { return count_.load(); }
    // The latest of them, escaped for a message.
    std::string latest() const;

    // Called from the log callback.
    void record(const std::string& origin, const std::string& part, bool ends);

private:
    std::atomic<uint64_t> count_{0};
    mutable std::mutex mutex_;
    std::string latest_;      // guarded by mutex_
    bool continuing_ = false;  // the latest message has not ended its line yet
};

}  // namespace pixpower
