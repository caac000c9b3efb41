#pragma once

#include <cstdint>
#include <string>

namespace pixpower {

// What FFmpeg's demuxers and decoders say only in their log (a resynchronisation past a
// damaged cluster, a slice CRC mismatch, invalid data): a recording that had any of it is
// damaged, however many frames still came out. The log is FFmpeg's one for the process,
// so this takes it over once: nothing of it reaches the terminal, and the errors of
// demuxers and decoders are counted, the latest kept.
// Installs the log callback, once; then the count of errors so far, cheap to ask often.
uint64_t ffmpegErrorCount();

// The latest of them, escaped for a message.
std::string latestFfmpegError();

}  // namespace pixpower
