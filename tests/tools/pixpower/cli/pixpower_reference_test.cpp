// The manual page and the bash completion hold every command and flag that --help shows.
#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/tools/support/pixpower_run.h"
#include "tests/support/skip_unless_ci.h"
#include "tests/tools/support/pixpower_process.h"
#include "tools/pixpower/cli/command_reference.h"

namespace pixpower {
namespace {

// The long flags of a --help text's option lines.
std::vector<std::string> flagsOf(const std::string& help) {
    std::vector<std::string> flags;
    std::istringstream lines(help);
    const std::regex flag("--[a-z][a-z-]*");
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("  -", 0) != 0) continue;
        const std::string names = line.substr(0, line.find(' ', line.find("--")));
        for (std::sregex_iterator m(names.begin(), names.end(), flag), end; m != end; ++m) flags.push_back(m->str());
    }
    return flags;
}

std::string roffed(std::string flag) {
    std::string out;
    for (char c : flag) out += c == '-' ? std::string("\\-") : std::string(1, c);
    return out;
}

TEST(Reference, ManualAndCompletionHoldEveryFlag) {
    const std::string manual = manualPage("1.0.0"), completion = bashCompletion();
    const std::vector<std::vector<std::string>> commands = {{}, {"plan"}, {"sweep"}, {"timeline"},
                                                            {"calibrate", "screens"}, {"calibrate", "fit"}};
    for (const std::vector<std::string>& command : commands) {
        std::vector<std::string> args = command;
        args.push_back("--help");
        const Outcome help = run(args);
        ASSERT_EQ(help.status, 0) << help.err;
        const std::vector<std::string> flags = flagsOf(help.out);
        SCOPED_TRACE(args[0]);
        EXPECT_GT(flags.size(), 1u) << help.out;
        std::string name;
        for (const std::string& word : command) name += (name.empty() ? "" : " ") + word;
        EXPECT_NE(manual.find(".SS \"pixpower " + (name.empty() ? "IMAGE..." : name) + "\""), std::string::npos);
        EXPECT_NE(completion.find("'" + name + "')"), std::string::npos);
        for (const std::string& flag : flags) {
            EXPECT_NE(manual.find("\\fB" + roffed(flag)), std::string::npos) << flag;
            if (flag != "--help") {
                EXPECT_NE(completion.find(flag), std::string::npos) << flag;
            }
        }
    }
    // Plain words for values, no parser's tags, in the manual as in --help; examples to start from.
    for (const char* tag : {"INT:", "FLOAT:", "TEXT:", "Excludes:", "Needs:"}) {
        EXPECT_EQ(manual.find(tag), std::string::npos) << tag;
        EXPECT_EQ(run({"timeline", "--help"}).out.find(tag), std::string::npos) << tag;
    }
    EXPECT_NE(manual.find(".SH EXAMPLES\n"), std::string::npos);
    EXPECT_NE(manual.find("\\-\\-baseline main.json \\-\\-max\\-increase 10"), std::string::npos);
    // Roff: no line of text starts with a dot or quote that would be read as a request.
    std::istringstream lines(manual);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || (line[0] != '.' && line[0] != '\'')) continue;
        EXPECT_TRUE(std::regex_match(line, std::regex("\\.(TH|SH|SS|TP|PP|nf|fi)( .*)?"))) << line;
    }
    // Only ASCII reaches roff: groff warns on a raw "×" and renders it as it likes.
    for (char c : manual) EXPECT_EQ(static_cast<unsigned char>(c) & 0x80, 0) << manual;
    EXPECT_NE(manual.find("\\[u00D7]"), std::string::npos);
}

// The generator checks its writes: on a full file system it fails and leaves no file.
TEST(Reference, GeneratorFailsOnAFullDisk) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
    TempDir dir;
    const std::string script =
        "mount -t tmpfs -o size=8k tmpfs \"$1\" 2>/dev/null || exit 99\n"
        "\"$2\" \"$1\"; echo \"status $?\"; ls -A \"$1\"\n";
    const Ran ran = runProgram({UNSHARE_BINARY, "--mount", "--propagation", "private", "/bin/sh", "-c", script, "sh",
                                dir.path(), REFERENCE_BINARY});
    if (ran.status == 99 || ran.output.find("status") == std::string::npos) {
        ZELOLUN_SKIP_UNLESS_CI("no private mounts here (a plain chroot)");
    }
    EXPECT_NE(ran.output.find("could not be written (No space left on device)\nstatus 1\n"), std::string::npos) << ran.output;
    EXPECT_EQ(ran.output.find("pixpower.1\n"), std::string::npos) << ran.output;
}

}  // namespace
}  // namespace pixpower
