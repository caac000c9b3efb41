// Collects what the code under test logs through the liblog stand-in, for the
// lifetime of the object, and keeps stderr quiet meanwhile.
#pragma once

#include <standin/log_capture.h>

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace zelolun::testing {

struct LogLine {
    int prio;
    std::optional<std::string> tag;  // empty when the caller passed a null tag
    std::string text;
    bool operator==(const LogLine& other) const {
        return prio == other.prio && tag == other.tag && text == other.text;
    }
};

class LogCapture {
public:
    LogCapture() {
        standin_log_set_stderr(0);
        standin_log_set_hook(&LogCapture::hook, this);
    }
    ~LogCapture() {
        standin_log_set_hook(nullptr, nullptr);
        standin_log_set_stderr(1);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LogLine> lines() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }

private:
    static void hook(int prio, const char* tag, const char* text, void* context) {
        auto* self = static_cast<LogCapture*>(context);
        std::lock_guard<std::mutex> lock(self->mutex_);
        self->lines_.push_back(LogLine{prio, tag ? std::optional<std::string>(tag) : std::nullopt, text});
    }

    mutable std::mutex mutex_;
    std::vector<LogLine> lines_;
};

}  // namespace zelolun::testing
