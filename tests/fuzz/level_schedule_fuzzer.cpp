// Any text as a levels file: refused with a reason, or a schedule of at least one step,
// times finite, not negative and never going back, levels 0 to 255.
#include <cmath>
#include <cstdlib>
#include <string>

#include "tools/pixpower/base/failure.h"
#include "tools/pixpower/input/level_schedule.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        const pixpower::LevelSchedule s =
            pixpower::parseLevelSchedule(std::string(reinterpret_cast<const char*>(data), size));
        if (s.steps.empty()) abort();
        double previous = 0;
        for (const pixpower::LevelStep& step : s.steps) {
            if (!std::isfinite(step.seconds) || step.seconds < previous) abort();
            if (step.level < 0 || step.level > 255) abort();
            previous = step.seconds;
        }
    } catch (const pixpower::Failure& failure) {
        if (failure.reason().empty()) abort();
    }
    return 0;
}
