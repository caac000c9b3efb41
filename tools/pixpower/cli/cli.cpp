/*
 * Turns the command line into one run of one command and its outcome into an exit status.
 * runPixpower hands the words to dispatch, which takes a leading command word from the table, or
 * falls back to the estimate command, sets up a parser for that command alone, parses and calls
 * its runner. Commands report trouble by throwing, and runPixpower is the one place where
 * exceptions become a line on the error stream and a status. A run that returns normally still has
 * its standard output flushed and checked before its status counts.
 */
#include "tools/pixpower/cli/cli.h"
#include "tools/pixpower/cli/plain_help.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "tools/pixpower/base/removal_on_signal.h"
#include "tools/pixpower/base/text_format.h"
#include "tools/pixpower/input/ffmpeg_errors.h"
#include "tools/pixpower/cli/commands.h"

namespace pixpower {
namespace {

// One row of the command table. add registers the command's options on the parser it is given and
// returns the function that runs it after parsing.
struct CommandEntry {
    const char* name;
    const char* about;
    CommandRunner (*add)(CLI::App&);
};

// The single list of commands: lookup, the general help and commandNames all read it, so a new row
// reaches them all, and its order is the order shown to users.
const CommandEntry kCommands[] = {
    {"plan", "rank sample counts for a screen size", addPlanCommand},
    {"sweep", "sampling error against the sample count", addSweepCommand},
    {"timeline", "display power and energy over recordings and screenshot series", addTimelineCommand},
    {"calibrate", "screens to measure, and the calibration from the readings", addCalibrateCommand},
};

const CommandEntry* commandNamed(const std::string& word) {
    for (const CommandEntry& c : kCommands) {
        if (word == c.name) return &c;
    }
    return nullptr;
}

// A command word anywhere but first is misplaced: the options and images before it would
// belong to another command. "--" ends the options, and what follows is an image.
void refuseMisplacedCommand(const std::vector<std::string>& words, const CommandEntry* command) {
    // words leaves out the leading command, so any command name found here is misplaced: "a.png
    // plan" is refused with 'a.png' quoted as what stood before, and "plan sweep" as sweep after
    // plan.
    for (size_t i = 0; i < words.size() && words[i] != "--"; ++i) {
        const CommandEntry* misplaced = commandNamed(words[i]);
        if (misplaced == nullptr) continue;
        std::string message = std::string("'") + misplaced->name + "' is a command and must come first";
        if (command != nullptr) {
            message += ", not after '" + std::string(command->name) + "'";
        } else {
            std::string before;
            for (size_t j = 0; j < i; ++j) before += (j > 0 ? " " : "") + words[j];
            // 57 characters and the three dots keep the quoted part at 60 at most.
            if (before.size() > 60) before = before.substr(0, 57) + "...";
            message += ", before its options and images; '" + before + "' stood before it";
        }
        throw UsageError(message + "; an image of that name is given as ./" + misplaced->name);
    }
}

// The edit distance between two words: letters inserted, removed or replaced.
size_t editDistance(const std::string& a, const std::string& b) {
    // One row of the usual distance table is updated in place. diagonal holds the previous row's
    // value one column to the left, which the update of row[j - 1] has already overwritten. From
    // "--levl" to "--level" the result is 1, one letter inserted.
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// Every long flag of `app` and the commands under it that were asked for.
void flagsOf(const CLI::App& app, std::vector<std::string>* flags) {
    for (const CLI::Option* o : app.get_options()) {
        for (const std::string& name : o->get_lnames()) flags->push_back("--" + name);
    }
    // The filter lets every subcommand through and parsed() then picks those in use, so after
    // calibrate fit no flag of calibrate panel is suggested.
    for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; })) {
        if (sub->parsed()) flagsOf(*sub, flags);
    }
}

// " (did you mean --max-increase?)" for the first word that looks like a flag and is none,
// where a flag is near enough to be what was meant.
std::string nearestFlag(const CLI::App& app, const std::vector<std::string>& words) {
    std::vector<std::string> flags;
    flagsOf(app, &flags);
    for (const std::string& word : words) {
        if (word == "--") break;
        if (word.rfind("--", 0) != 0) continue;
        // Only the part before '=' is compared, so --levl=3 is looked up as --levl. Without a '='
        // find gives npos and substr keeps the whole word.
        const std::string given = word.substr(0, word.find('='));
        if (std::find(flags.begin(), flags.end(), given) != flags.end()) continue;
        std::string best;
        // Starting at 3 with a strict comparison admits only flags one or two edits away, and on a
        // tie the earlier flag stays. The search ends at the first unknown flag, even if nothing
        // is near it.
        size_t distance = 3;
        for (const std::string& flag : flags) {
            const size_t d = editDistance(given, flag);
            if (d < distance) distance = d, best = flag;
        }
        return best.empty() ? "" : " (did you mean " + best + "?)";
    }
    return "";
}

int dispatch(const std::vector<std::string>& args, const Console& console) {
    if (args.size() == 1 && args[0] == "--version") {
        console.out << "pixpower " << PIXPOWER_VERSION << "\n";
        return 0;
    }
    const CommandEntry* command = args.empty() ? nullptr : commandNamed(args[0]);
    const std::vector<std::string> rest(args.begin() + (command != nullptr ? 1 : 0), args.end());
    refuseMisplacedCommand(rest, command);

    CLI::App app;
    // The runner must exist before parsing, since making it registers the options. It may also
    // hold pointers into app, as calibrate's does to ask which subcommand was parsed, so app has
    // to outlive the call to run.
    const CommandRunner run = defineCommand(command != nullptr ? command->name : "", app);

    // CLI11 wants the arguments last first, the program name dropped.
    std::vector<std::string> reversed(rest.rbegin(), rest.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == 0) return app.exit(e, console.out, console.err);  // --help
        // Only words the parser could not place get a suggestion; other parse errors, such as a
        // missing required option, keep CLI11's message alone.
        throw UsageError(e.what() + (dynamic_cast<const CLI::ExtrasError*>(&e) != nullptr ? nearestFlag(app, rest) : ""));
    }
    return run(console);
}

// Results are only as good as their last byte: a write that failed (a full disk, a closed
// pipe) fails the run, whatever came before.
int checkedOutput(int status, const Console& console) {
    // Cleared so that a value left by an earlier call is not given as the reason the flush failed;
    // if errno is still zero afterwards, the message names no reason.
    errno = 0;
    console.out.flush();
    if (console.out) return status;
    // Copied at once, because writing to the error stream may change errno.
    const int error = errno;
    console.err << "pixpower: standard output: could not be written"
                << (error != 0 ? std::string(" (") + strerror(error) + ")" : std::string()) << "\n";
    // A status that already tells of trouble is kept: 3 stays 3, and only 0 becomes 1.
    return status == 0 ? 1 : status;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> commandNames() {
    std::vector<std::pair<std::string, std::string>> names;
    for (const CommandEntry& c : kCommands) names.emplace_back(c.name, c.about);
    return names;
}

// An empty or unknown name sets up the estimate command with the general help, so a first word
// that is no command is left for the parser to take as an option or image.
CommandRunner defineCommand(const std::string& name, CLI::App& app) {
    const CommandEntry* command = commandNamed(name);
    if (command == nullptr) {
        std::string footer = "\nCommands, each with its own --help:\n";
        for (const CommandEntry& c : kCommands) footer += "  pixpower " + std::string(c.name) + "  " + c.about + "\n";
        footer += "  pixpower --version\n\nExit status: 0 done; 1 an input or output failed (the others are done); 2 a usage "
                  "error;\n3 the report is whole but an input went over a budget (--max-power, --max-energy, --max-increase).";
        app.description("Estimates the display power of screenshots and recordings as the device would, "
                        "beside\nthe same model over every pixel. Without calibration flags the "
                        "built-in defaults apply.");
        app.name("pixpower");
        app.footer(footer);
        const CommandRunner run = addEstimateCommand(app);
        plainHelp(app);
        return run;
    }
    app.description(command->about);
    app.name(std::string("pixpower ") + command->name);
    const CommandRunner run = command->add(app);
    plainHelp(app);
    return run;
}

// Not called by runPixpower: the program has to call it itself, before the run whose log and
// signals it is to cover.
void installProcessHooks() {
    installFfmpegLog();
    installRemovalOnSignal();
}

// The handlers run from the specific to the general: std::bad_alloc derives from std::exception
// and would be swallowed by it if placed after. Usage errors give 2 and other exceptions 1; any
// other status comes from the command's own return value.
int runPixpower(const std::vector<std::string>& args, const Console& console) {
    try {
        return checkedOutput(dispatch(args, console), console);
    } catch (const UsageError& e) {
        console.err << "pixpower: " << printable(e.what()) << " (see --help)\n";
        return 2;
    } catch (const Failure& failure) {
        sayFailure(console, failure);
        return 1;
    } catch (const std::bad_alloc&) {
        // A plain literal, so no string has to be built when memory has just run out.
        console.err << "pixpower: out of memory\n";
        return 1;
    } catch (const std::exception& e) {
        // Nothing the tool means to throw: still one line and a failure, never an abort.
        console.err << "pixpower: failed: " << printable(e.what()) << "\n";
        return 1;
    } catch (...) {
        console.err << "pixpower: failed: an unknown error\n";
        return 1;
    }
}

}  // namespace pixpower
