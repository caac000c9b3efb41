#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace pixpower {

// The whole command: 0 when every image was estimated, 1 when any image failed, 2 for
// a usage error (nothing is estimated then).
int runPixpower(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace pixpower
