#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pixpower {

// The largest power a reading may be, in any unit: past it the model's coefficients would
// overflow, and no power monitor reads it.
constexpr double kMaxReading = 1e9;  // said as 10^9

// One power-monitor reading: a screen shown at a backlight level.
struct Measurement {
    std::string screen;
    int level;
    double power;
    int line;  // where it stands in its file
};

struct Measurements {
    std::vector<Measurement> readings;
    // The screen size the screens were made at, from a "# size: WxH" comment.
    std::optional<std::pair<uint32_t, uint32_t>> size;
};

// A csv of `screen,level,power` rows: '#' starts a comment, a `screen,level,power` header
// and blank lines are skipped, and a row whose power is left empty is a screen not yet
// measured. Throws Failure naming the line of anything else: a level outside 0 to 255, a
// power that is not a decimal number, is negative or above kMaxReading, a missing field,
// a "# size:" that is no screen size, the same screen twice at one level; and when
// nothing was read, unless `templateAllowed` (a template not yet filled in reads as no
// readings).
Measurements parseMeasurements(const std::string& text, bool templateAllowed = false);

// The same from a file; the Failure names the file too.
Measurements readMeasurements(const std::string& path);

}  // namespace pixpower
