#pragma once

#include <string>
#include <vector>

#include "tools/pixpower/cli/console.h"

namespace pixpower {

// The whole command line, as git reads its own: the first word picks the command (`plan`,
// `sweep`, `timeline`; anything else starts the estimate of images), and every option
// belongs to the command it follows. 0 when everything was done, 1 when an input failed
// (the others are still done), 2 for a usage error (nothing is done then).
int runPixpower(const std::vector<std::string>& args, const Console& console);

}  // namespace pixpower
