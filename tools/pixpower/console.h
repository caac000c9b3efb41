#pragma once

#include <ostream>

namespace pixpower {

// Where a command writes: results on `out`, errors and warnings on `err`, and progress
// on `err` only when it is a terminal.
struct Console {
    std::ostream& out;
    std::ostream& err;
    bool errIsTerminal;
};

}  // namespace pixpower
