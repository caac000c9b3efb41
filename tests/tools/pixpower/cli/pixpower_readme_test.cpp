// The commands the README and docs/ show with their output ("```console" blocks, each
// command behind "$ "), run, and their output compared with what is shown, so that the
// text cannot drift from the tool; and the reference's synopsis holds every flag --help has.
#include <gtest/gtest.h>
#include <libavcodec/version.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/tools/support/pixpower_run.h"

namespace pixpower {
namespace {

struct Shown {
    std::string file;
    int line;
    std::string directory;  // where it runs
    std::vector<std::string> args;
    std::string output;
};

// "build/host/..." is this build's own tree, whichever preset it is.
std::string place(const std::string& directory) {
    const std::string build = "build/host";
    if (directory.rfind(build, 0) == 0) return std::string(BINARY_DIR) + directory.substr(build.size());
    return std::string(SOURCE_DIR) + "/" + directory;
}

std::vector<Shown> shownCommands(const std::string& file) {
    std::ifstream in(std::string(SOURCE_DIR) + "/" + file);
    std::vector<Shown> shown;
    bool inBlock = false;
    std::string directory = SOURCE_DIR;
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        if (!inBlock) {
            if (line == "```console") {
                inBlock = true;
                directory = SOURCE_DIR;
            }
            continue;
        }
        if (line == "```") {
            inBlock = false;
            continue;
        }
        if (line.rfind("$ cd ", 0) == 0) {
            directory = place(line.substr(5));
            continue;
        }
        if (line.rfind("$ pixpower", 0) == 0) {
            Shown s{file, number, directory, {}, ""};
            std::istringstream words(line.substr(10));
            for (std::string word; words >> word;) s.args.push_back(word);
            shown.push_back(s);
            continue;
        }
        if (!shown.empty()) shown.back().output += line + "\n";
    }
    return shown;
}

std::string withoutTrailingBlankLines(std::string text) {
    while (text.size() >= 2 && text.compare(text.size() - 2, 2, "\n\n") == 0) text.pop_back();
    return text;
}

TEST(Readme, ShownCommandsGiveWhatIsShown) {
    std::vector<Shown> all;
    for (const char* file : {"README.md", "docs/pixpower.md", "docs/sampling.md", "docs/calibration.md", "docs/app-developers.md"}) {
        const std::vector<Shown> some = shownCommands(file);
        all.insert(all.end(), some.begin(), some.end());
    }
    ASSERT_GE(all.size(), 5u);
    const std::string before = std::filesystem::current_path().string();
    for (const Shown& s : all) {
        SCOPED_TRACE(s.file + ":" + std::to_string(s.line));
        ASSERT_EQ(chdir(s.directory.c_str()), 0) << s.directory;
        const Outcome r = run(s.args);
        EXPECT_EQ(r.status, 0) << r.err;
        // A recording's frames are the encoder's, and Debian 13's libx264 encodes the
        // sample recordings a little otherwise: those outputs are shown as Debian 12's
        // FFmpeg (libavcodec 59) gives them, and compared there.
        bool recording = false;
        for (const std::string& a : s.args) recording = recording || a.find(".mp4") != std::string::npos;
        if (recording && LIBAVCODEC_VERSION_MAJOR != 59) continue;
        EXPECT_EQ(withoutTrailingBlankLines(r.out), withoutTrailingBlankLines(s.output));
    }
    ASSERT_EQ(chdir(before.c_str()), 0);
}

// The synopsis (the reference's, in docs/pixpower.md): a line "pixpower COMMAND ..." and
// the indented lines after it are that command's; "[calibration]" stands for the
// "calibration:" line's flags.
TEST(Readme, SynopsisHoldsEveryFlag) {
    std::ifstream in(std::string(SOURCE_DIR) + "/docs/pixpower.md");
    std::string readme((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t from = readme.find("## Synopsis");
    ASSERT_NE(from, std::string::npos);
    const size_t start = readme.find("```\n", from) + 4, end = readme.find("```\n", start);
    std::istringstream lines(readme.substr(start, end - start));
    std::map<std::string, std::string> synopsis;  // by command: "", "plan", "calibrate fit"
    std::string calibration, current;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("calibration:", 0) == 0) {
            calibration = line;
            continue;
        }
        if (line.rfind("pixpower", 0) == 0) {
            std::istringstream words(line);
            std::string word, name;
            words >> word;
            while (words >> word && (word == "plan" || word == "sweep" || word == "timeline" || word == "calibrate" ||
                                     word == "screens" || word == "fit")) {
                name += (name.empty() ? "" : " ") + word;
            }
            current = name;
        }
        synopsis[current] += line + "\n";
    }
    for (auto& entry : synopsis) {
        if (entry.second.find("[calibration]") != std::string::npos) entry.second += calibration;
    }
    for (const char* command : {"", "plan", "sweep", "timeline", "calibrate screens", "calibrate fit"}) {
        std::vector<std::string> args;
        std::istringstream words(command);
        for (std::string word; words >> word;) args.push_back(word);
        args.push_back("--help");
        const Outcome help = run(args);
        const std::regex flag("^  (-[a-z], )?(--[a-z][a-z-]*)");
        std::istringstream helpLines(help.out);
        for (std::string line; std::getline(helpLines, line);) {
            std::smatch m;
            if (!std::regex_search(line, m, flag) || m[2] == "--help") continue;
            EXPECT_NE(synopsis[command].find(m[2].str()), std::string::npos) << m[2] << " of pixpower " << command;
        }
    }
}

}  // namespace
}  // namespace pixpower
