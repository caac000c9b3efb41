/*
 * Parses the command line with CLI11, runs the command it names and turns the outcome into an exit
 * status. Each command is registered before parsing and hands back a runner; afterwards the
 * subcommand that was parsed decides which runner is called, and with none it is the image
 * estimate. Errors from the parser and usage errors a runner returns both end in status 2, with
 * the same form of message.
 */
#include "tools/pixpower/cli.h"

#include <CLI/CLI.hpp>

#include "tools/pixpower/commands.h"

namespace pixpower {

int runPixpower(const std::vector<std::string>& args, const Console& console) {
    CLI::App app(
        "Estimates the display power of screenshots and recordings as the device would, beside\n"
        "the same model over every pixel. Without calibration flags the built-in defaults apply.",
        "pixpower");
    app.set_help_all_flag("--help-all", "help for every command");
    const CommandRunner estimate = addEstimateCommand(app);
    CLI::App* plan = app.add_subcommand("plan", "rank sample counts for a screen size");
    CLI::App* sweep = app.add_subcommand("sweep", "sampling error against the sample count");
    CLI::App* timeline = app.add_subcommand("timeline", "display power and energy over recordings");
    const CommandRunner runPlan = addPlanCommand(*plan);
    const CommandRunner runSweep = addSweepCommand(*sweep);
    const CommandRunner runTimeline = addTimelineCommand(*timeline);
    // None is allowed, so that plain image arguments reach the estimate; a second subcommand is a
    // parse error.
    app.require_subcommand(0, 1);

    // CLI11 wants argv order with the program name dropped, last argument first.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::ParseError& e) {
        // --help: the help of the command it was given to.
        if (e.get_exit_code() == 0) return app.exit(e, console.out, console.err);
        console.err << "pixpower: " << e.what() << " (see --help)\n";
        return 2;
    }
    const CommandRunner& run = plan->parsed()       ? runPlan
                               : sweep->parsed()    ? runSweep
                               : timeline->parsed() ? runTimeline
                                                    : estimate;
    const CommandResult result = run(console);
    // Looked at before the status, which counts only when the runner reports no usage error.
    if (result.usageError) {
        console.err << "pixpower: " << *result.usageError << " (see --help)\n";
        return 2;
    }
    return result.status;
}

}  // namespace pixpower
