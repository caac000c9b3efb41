#pragma once

#include <string>

namespace pixpower {

// The manual page (roff) and the bash completion, both made from the commands' own
// definitions, so that every command and flag --help shows is in them, described alike.
std::string manualPage(const std::string& version);
std::string bashCompletion();

}  // namespace pixpower
