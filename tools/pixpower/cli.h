#pragma once

#include <string>
#include <vector>

#include "tools/pixpower/console.h"

namespace pixpower {

// The whole command line: `pixpower IMAGE...` estimates images, `plan`, `sweep` and
// `timeline` are commands of their own. 0 when everything was done, 1 when an input
// failed (the others are still done), 2 for a usage error (nothing is done then).
int runPixpower(const std::vector<std::string>& args, const Console& console);

}  // namespace pixpower
