#pragma once

#include <ostream>
#include <string>

#include "tools/pixpower/base/failure.h"
#include "tools/pixpower/base/text_format.h"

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
    console.err << "pixpower: " << printable(failure.what()) << "\n";
}

// Writes one output, or says in one line why it could not: 0, or 1 for the exit status.
template <typename Write>
int writeOrSay(const Console& console, Write write) {
    try {
        write();
        return 0;
    } catch (const Failure& failure) {
        sayFailure(console, failure);
        return 1;
    }
}

inline void sayWarning(const Console& console, const std::string& warning) {
    console.err << "pixpower: warning: " << printable(warning) << "\n";
}

}  // namespace pixpower
