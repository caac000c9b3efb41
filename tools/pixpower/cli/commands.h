#pragma once

#include <functional>

#include "tools/pixpower/cli/console.h"

// Declared only: CLI11's header compiles its whole parser into every file that takes it in.
namespace CLI {
class App;
}

namespace pixpower {

// A command sets up its options on `app` and returns what runs it once they are parsed:
// 0, or 1 when an input failed (the others are still done). Usage errors are thrown as
// UsageError, a failure that ends the whole command as Failure.
using CommandRunner = std::function<int(const Console&)>;

CommandRunner addEstimateCommand(CLI::App& app);  // pixpower IMAGE...
CommandRunner addPlanCommand(CLI::App& app);
CommandRunner addSweepCommand(CLI::App& app);
CommandRunner addTimelineCommand(CLI::App& app);
CommandRunner addCalibrateCommand(CLI::App& app);

}  // namespace pixpower
