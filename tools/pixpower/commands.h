#pragma once

#include <CLI/CLI.hpp>

#include <functional>
#include <optional>
#include <string>

#include "tools/pixpower/console.h"

namespace pixpower {

// A command sets up its options on `app` and returns what runs it once they are parsed:
// a usage error (exit 2) as a message, or else the exit status.
struct CommandResult {
    std::optional<std::string> usageError;
    int status = 0;
};
using CommandRunner = std::function<CommandResult(const Console&)>;

CommandRunner addEstimateCommand(CLI::App& app);  // the top level: pixpower IMAGE...
CommandRunner addPlanCommand(CLI::App& app);
CommandRunner addSweepCommand(CLI::App& app);
CommandRunner addTimelineCommand(CLI::App& app);

}  // namespace pixpower
