// Any bytes as a recording, read from an in-memory file by name as any recording is: it is
// refused with a reason, or its first
// frames decode with timestamps that never go back, and each one converts and measures
// or is refused with a reason. Nothing else may happen, and nothing may be left held.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tools/pixpower/base/failure.h"
#include "tools/pixpower/estimate/banded_estimate.h"
#include "tools/pixpower/input/recording_reader.h"

namespace {

// A few frames tell whether the reader and the converter hold; more only take longer.
const int kFramesPerInput = 8;

void requireReason(const pixpower::Failure& failure) {
    if (failure.reason().empty()) abort();
}

// The bytes in an anonymous file that lives in memory, named through /proc.
class MemoryFile {
public:
    MemoryFile(const uint8_t* data, size_t size) : fd_(memfd_create("input", MFD_CLOEXEC)) {
        if (fd_ < 0) abort();
        for (size_t done = 0; done < size;) {
            const ssize_t n = write(fd_, data + done, size - done);
            if (n <= 0) abort();
            done += static_cast<size_t>(n);
        }
    }
    ~MemoryFile() { close(fd_); }
    std::string name() const { return "/proc/self/fd/" + std::to_string(fd_); }

private:
    int fd_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const MemoryFile file(data, size);
    pixpower::RecordingReader reader;
    try {
        reader.open(file.name());
    } catch (const pixpower::Failure& failure) {
        requireReason(failure);
        return 0;
    }
    pixpower::FramePtr frame(av_frame_alloc());
    pixpower::BandedEstimator estimator;
    int64_t last = -1;
    for (int i = 0; i < kFramesPerInput; ++i) {
        int64_t ticks = 0, duration = 0;
        std::string why;
        const pixpower::RecordingReader::Next next = reader.next(frame.get(), &ticks, &duration, &why);
        if (next == pixpower::RecordingReader::Next::Damaged && why.empty()) abort();
        if (next != pixpower::RecordingReader::Next::Frame) break;
        if (ticks < 0 || ticks <= last || duration < 0) abort();
        last = ticks;
        try {
            const pixpower::BandedEstimator::Averages a = estimator.channelAverages(frame.get(), 800);
            if (a.full.red > 255 || a.full.green > 255 || a.full.blue > 255 || a.sampled.red > 255 ||
                a.sampled.green > 255 || a.sampled.blue > 255) {
                abort();
            }
        } catch (const pixpower::Failure& failure) {
            requireReason(failure);
        }
        av_frame_unref(frame.get());
    }
    return 0;
}
