#pragma once

#include <ostream>
#include <string>

namespace pixpower {

// Where a command writes: results on `out`, errors and warnings on `err`, and progress
// on `err` only when it is a terminal.
struct Console {
    std::ostream& out;
    std::ostream& err;
    bool errIsTerminal;
};

// One line naming what failed and why: "pixpower: FILE: REASON".
inline void sayFailure(const Console& console, const std::string& what, const std::string& why) {
    console.err << "pixpower: " << what << ": " << why << "\n";
}

}  // namespace pixpower
