#pragma once

#include <ostream>
#include <string>

#include "tools/pixpower/base/failure.h"

namespace pixpower {

// Where a command writes: results on `out`, errors and warnings on `err`, and progress
// on `err` only when it is a terminal.
struct Console {
    std::ostream& out;
    std::ostream& err;
    bool errIsTerminal;
};

// One line naming what failed and why: "pixpower: FILE: REASON".
inline void sayFailure(const Console& console, const Failure& failure) {
    console.err << "pixpower: " << failure.what() << "\n";
}

inline void sayWarning(const Console& console, const std::string& warning) {
    console.err << "pixpower: warning: " << warning << "\n";
}

}  // namespace pixpower
