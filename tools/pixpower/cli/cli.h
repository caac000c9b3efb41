#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tools/pixpower/cli/commands.h"
#include "tools/pixpower/cli/console.h"

namespace pixpower {

// The whole command line, as git reads its own: the first word picks the command (`plan`,
// `sweep`, `timeline`; anything else starts the estimate of images), and every option
// belongs to the command it follows. 0 when everything was done, 1 when an input failed
// (the others are still done), 2 for a usage error (nothing is done then).
int runPixpower(const std::vector<std::string>& args, const Console& console);

// The process-wide hooks, installed once by whatever starts the program (main, a test's
// harness) before the first run: FFmpeg's log taken over, and temporary names removed on
// SIGINT, SIGTERM and SIGHUP.
void installProcessHooks();

// The commands by name, with what each does, in the order --help lists them.
std::vector<std::pair<std::string, std::string>> commandNames();

// Defines command `name` (empty: the estimate of images) on `app` as the command line
// does, for its --help and its reference; what runs it once parsed.
CommandRunner defineCommand(const std::string& name, CLI::App& app);

}  // namespace pixpower
