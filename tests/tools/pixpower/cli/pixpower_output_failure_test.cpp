// Outputs are whole or absent: a write that fails, to standard output or to a file, fails
// the run with one line, and no file is left cut short under the name asked for.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <streambuf>
#include <string>
#include <thread>

#include "tests/tools/support/pixpower_process.h"
#include "tests/tools/support/pixpower_run.h"
#include "tools/pixpower/input/load_image.h"
#include "tools/pixpower/plot/png_writer.h"
#include "tools/pixpower/records/whole_file.h"
#include "tools/pixpower/calibration/app_screen.h"
#include "tests/support/skip_unless_ci.h"

namespace pixpower {
namespace {

// A stream that takes `room` bytes and then refuses, like a disk that fills up.
class FillingBuffer : public std::streambuf {
public:
    explicit FillingBuffer(size_t room) : room_(room) {}

protected:
    int_type overflow(int_type c) override {
        if (room_ == 0) return traits_type::eof();
        --room_;
        return c;
    }

private:
    size_t room_;
};

class OutputFailure : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_THROW(writePng(image_, appScreen(720, 1280, lightAppTheme())));
        // Noise does not compress: its marked copy is far larger than a few kilobytes.
        RgbaImage noise = uniformScreen(256, 256, {0, 0, 0});
        uint32_t state = 12345;
        for (uint8_t& byte : noise.rgba) byte = static_cast<uint8_t>((state = state * 1103515245u + 12345u) >> 24);
        ASSERT_NO_THROW(writePng(noise_, noise));
    }
    TempDir dir_;
    const std::string image_ = dir_.file("app.png");
    const std::string noise_ = dir_.file("noise.png");
};

TEST_F(OutputFailure, StandardOutputThatFillsUpFailsTheRun) {
    for (const char* format : {"table", "csv", "json"}) {
        for (size_t room : {size_t{0}, size_t{40}}) {
            SCOPED_TRACE(std::string(format) + " after " + std::to_string(room) + " bytes");
            FillingBuffer full(room);
            std::ostream out(&full);
            std::ostringstream err;
            const int status = runPixpower({"--format", format, image_}, Console{out, err, false});
            EXPECT_EQ(status, 1);
            EXPECT_EQ(err.str(), "pixpower: standard output: could not be written\n");
        }
    }
}

TEST_F(OutputFailure, FilesAreWrittenWholeUnderTheirName) {
    // A file that cannot be made at all.
    const std::string missing = dir_.file("no-such-dir/marked.png");
    const Outcome r = run({"--show-samples", missing, image_});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("pixpower: " + missing + ": No such file or directory\n", 0), 0u) << r.err;
    // Written files take their name whole and leave nothing else behind.
    const Outcome ok = run({"sweep", "--samples", "100,800", "--plot", dir_.file("sweep.png"), image_});
    EXPECT_EQ(ok.status, 0) << ok.err;
    EXPECT_NO_THROW(loadImage(dir_.file("sweep.png")));
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
        ++files;
        EXPECT_EQ(entry.path().string().find(".pixpower-"), std::string::npos) << entry.path();
    }
    EXPECT_EQ(files, 3u);
}

// On a file system that fills up (a 16 KiB tmpfs in a mount namespace of the test's own,
// which needs root): each output fails with one line, and nothing stays there.
TEST_F(OutputFailure, FullFileSystemLeavesNothingBehind) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
    if (runProgram({UNSHARE_BINARY, "--mount", "--propagation", "private", "/bin/true"}).status != 0) {
        ZELOLUN_SKIP_UNLESS_CI("no private mounts: / is not a mount point here (a plain chroot)");
    }
    const std::string full = dir_.file("full");
    std::filesystem::create_directory(full);
    const std::string script =
        "mount -t tmpfs -o size=16k tmpfs \"$1\" || exit 99\n"
        "\"$2\" sweep --samples 100,800 --plot \"$1/sweep.png\" \"$3\" >/dev/null; echo \"status $?\"\n"
        "\"$2\" --show-samples \"$1/marked.png\" \"$4\" >/dev/null; echo \"status $?\"\n"
        "head -c 20000 /dev/zero > \"$1/fill\" 2>/dev/null\n"
        "\"$2\" --format csv \"$3\" > \"$1/out.csv\"; echo \"status $?\"\n"
        "rm -f \"$1/fill\" \"$1/out.csv\"; ls -A \"$1\"; echo end\n";
    const Ran ran = runProgram({UNSHARE_BINARY, "--mount", "--propagation", "private", "/bin/sh", "-c", script,
                                "sh", full, PIXPOWER_BINARY, image_, noise_});
    ASSERT_NE(ran.status, 99) << ran.output;
    std::istringstream lines(ran.output);
    std::vector<std::string> seen;
    for (std::string line; std::getline(lines, line);) seen.push_back(line);
    const std::vector<std::string> expected = {
        "pixpower: " + full + "/sweep.png: could not be written (No space left on device)",
        "status 1",
        "pixpower: " + full + "/marked.png: could not be written (No space left on device)",
        "status 1",
        "pixpower: standard output: could not be written (No space left on device)",
        "status 1",
        "end",
    };
    EXPECT_EQ(seen, expected) << ran.output;
}


// Whatever is not the named file itself: a temporary file left behind would be listed.
std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

std::string failureOf(const std::function<void()>& write) {
    try {
        write();
    } catch (const Failure& failure) {
        return failure.what();
    }
    return "";
}

class OutputName : public ::testing::Test {
protected:
    TempDir dir_;
};

// A link is followed: its target is replaced (or made, where the link dangles) and the link
// stays a link. A hard link's other name keeps what it had: the name written is given a
// new file.
TEST_F(OutputName, LinksAreFollowed) {
    std::filesystem::create_directory(dir_.file("sub"));
    std::ofstream(dir_.file("sub/target.txt")) << "old\n";
    std::filesystem::create_symlink("sub/target.txt", dir_.file("link.txt"));
    std::filesystem::create_symlink("sub/new.txt", dir_.file("dangling.txt"));
    std::filesystem::create_symlink("link.txt", dir_.file("chain.txt"));
    writeWholeFile(dir_.file("link.txt"), "through the link\n");
    EXPECT_TRUE(std::filesystem::is_symlink(dir_.file("link.txt")));
    EXPECT_EQ(fileContents(dir_.file("sub/target.txt")), "through the link\n");
    writeWholeFile(dir_.file("chain.txt"), "through two links\n");
    EXPECT_TRUE(std::filesystem::is_symlink(dir_.file("chain.txt")));
    EXPECT_EQ(fileContents(dir_.file("sub/target.txt")), "through two links\n");
    writeWholeFile(dir_.file("dangling.txt"), "made where it points\n");
    EXPECT_TRUE(std::filesystem::is_symlink(dir_.file("dangling.txt")));
    EXPECT_EQ(fileContents(dir_.file("sub/new.txt")), "made where it points\n");
    EXPECT_EQ(namesIn(dir_.file("sub")), (std::vector<std::string>{"new.txt", "target.txt"}));

    std::filesystem::create_symlink("loop-b.txt", dir_.file("loop-a.txt"));
    std::filesystem::create_symlink("loop-a.txt", dir_.file("loop-b.txt"));
    EXPECT_EQ(failureOf([&] { writeWholeFile(dir_.file("loop-a.txt"), "x"); }),
              dir_.file("loop-a.txt") + ": Too many levels of symbolic links");

    std::ofstream(dir_.file("one.txt")) << "shared\n";
    std::filesystem::create_hard_link(dir_.file("one.txt"), dir_.file("other.txt"));
    writeWholeFile(dir_.file("one.txt"), "replaced\n");
    EXPECT_EQ(fileContents(dir_.file("one.txt")), "replaced\n");
    EXPECT_EQ(fileContents(dir_.file("other.txt")), "shared\n");
}

// A FIFO is written in place, without being replaced: what reads it gets the whole file.
TEST_F(OutputName, FifoIsWrittenInPlace) {
    const std::string fifo = dir_.file("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string read;
    std::thread reader([&] { read = fileContents(fifo); });
    const std::string text(300000, 'p');
    EXPECT_NO_THROW(writeWholeFile(fifo, text));
    reader.join();
    EXPECT_EQ(read, text);
    struct stat info;
    ASSERT_EQ(lstat(fifo.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_EQ(namesIn(dir_.path()), std::vector<std::string>{"pipe"});
}

// Device nodes of the test's own (making them needs root): written in place, a full one
// refused with the reason, the node left as it was.
TEST_F(OutputName, DevicesAreWrittenInPlace) {
    const std::string null = dir_.file("null"), full = dir_.file("full");
    if (mknod(null.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0 || mknod(full.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0) {
        GTEST_SKIP() << "making device nodes needs root (" << strerror(errno) << ")";
    }
    EXPECT_NO_THROW(writeWholeFile(null, "nothing stays\n"));
    EXPECT_EQ(failureOf([&] { writeWholeFile(full, "no room\n"); }),
              full + ": could not be written (No space left on device)");
    // Through the command line, as a plot of a sweep.
    ASSERT_NO_THROW(writePng(dir_.file("app.png"), appScreen(72, 128, lightAppTheme())));
    const Outcome r = run({"sweep", "--samples", "10,40", "--plot", full, dir_.file("app.png")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "pixpower: " + full + ": could not be written (No space left on device)\n");
    for (const std::string& node : {null, full}) {
        struct stat info;
        ASSERT_EQ(lstat(node.c_str(), &info), 0);
        EXPECT_TRUE(S_ISCHR(info.st_mode)) << node;
    }
    EXPECT_EQ(namesIn(dir_.path()), (std::vector<std::string>{"app.png", "full", "null"}));
    // Standard output on the full device: the run fails, saying why.
    const Ran ran = runProgram({PIXPOWER_BINARY, "--format", "csv", dir_.file("app.png")}, full);
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(ran.output, "pixpower: standard output: could not be written (No space left on device)\n");
}

// What the permissions say holds for root too: a read-only file or folder is not
// replaced. A file that is replaced keeps its mode, and its owner where this user may give
// it (root).
TEST_F(OutputName, PermissionsAreKept) {
    const std::string readOnly = dir_.file("read-only.txt");
    std::ofstream(readOnly) << "keep me\n";
    chmod(readOnly.c_str(), 0444);
    EXPECT_EQ(failureOf([&] { writeWholeFile(readOnly, "x"); }),
              readOnly + ": is read-only (Permission denied); it is left as it is");
    EXPECT_EQ(fileContents(readOnly), "keep me\n");

    const std::string folder = dir_.file("closed");
    std::filesystem::create_directory(folder);
    chmod(folder.c_str(), 0555);
    EXPECT_EQ(failureOf([&] { writeWholeFile(folder + "/new.txt", "x"); }),
              folder + "/new.txt: its folder " + folder + " is read-only (Permission denied)");
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    chmod(folder.c_str(), 0755);

    const std::string secret = dir_.file("secret.txt");
    std::ofstream(secret) << "mine\n";
    chmod(secret.c_str(), 0600);
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(chown(secret.c_str(), 65534, 65534), 0);
    }
    writeWholeFile(secret, "still mine\n");
    struct stat info;
    ASSERT_EQ(stat(secret.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    if (root) {
        EXPECT_EQ(info.st_uid, 65534u);
        EXPECT_EQ(info.st_gid, 65534u);
    }
    EXPECT_EQ(fileContents(secret), "still mine\n");
    // A new file takes the umask's permissions, as any program's would.
    const mode_t mask = umask(027);
    writeWholeFile(dir_.file("new.txt"), "x");
    umask(mask);
    ASSERT_EQ(stat(dir_.file("new.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

// The temporary name is short: a name as long as a file name may be still works, and
// nothing but the output is left.
TEST_F(OutputName, LongestNameFits) {
    const std::string name = dir_.file(std::string(251, 'n') + ".txt");
    EXPECT_NO_THROW(writeWholeFile(name, "x"));
    EXPECT_EQ(namesIn(dir_.path()).size(), 1u);
    EXPECT_EQ(failureOf([&] { writeWholeFile(dir_.path(), "x"); }), dir_.path() + ": is a directory");
}

// An output that names one of the run's inputs, or another output, is refused before
// anything is done.
TEST_F(OutputName, OutputsNeverReplaceInputs) {
    ASSERT_NO_THROW(writePng(dir_.file("app.png"), appScreen(72, 128, lightAppTheme())));
    std::filesystem::create_symlink("app.png", dir_.file("alias.png"));
    std::ofstream(dir_.file("r.csv")) << "white,255,700\nblack,255,100\nred,255,300\ngreen,255,350\nblue,255,450\n";
    std::ofstream(dir_.file("levels.csv")) << "0,255\n";
    const std::string before = fileContents(dir_.file("app.png"));
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    const std::string app = dir_.file("app.png"), alias = dir_.file("alias.png");
    const Case cases[] = {
        {{"--show-samples", app, app}, "--show-samples " + app + " is the input " + app + "; it would be replaced"},
        {{"--show-samples", alias, app}, "--show-samples " + alias + " is the input " + app + "; it would be replaced"},
        {{"sweep", "--plot", app, app}, "--plot " + app + " is the input " + app + "; it would be replaced"},
        {{"calibrate", "fit", dir_.file("r.csv"), "--write", dir_.file("r.csv")},
         "--write " + dir_.file("r.csv") + " is the input " + dir_.file("r.csv") + "; it would be replaced"},
        // An input that is no readings file at all: what was asked is said, not how it reads.
        {{"calibrate", "panel", app, "--write", app}, "--write " + app + " is the input " + app + "; it would be replaced"},
        {{"calibrate", "fit", app, "--plot", alias}, "--plot " + alias + " is the input " + app + "; it would be replaced"},
        {{"timeline", "--levels", dir_.file("levels.csv"), "--trace", dir_.file("levels.csv"), app},
         "--trace " + dir_.file("levels.csv") + " is the input " + dir_.file("levels.csv") + "; it would be replaced"},
        {{"timeline", "--plot", dir_.file("out.png"), "--trace", dir_.file("out.png"), app},
         "--plot " + dir_.file("out.png") + " and --trace " + dir_.file("out.png") +
             " are the same file; give each output a name of its own"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        const Outcome r = run(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "pixpower: " + c.error + " (see --help)\n");
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(fileContents(app), before);
    EXPECT_EQ(namesIn(dir_.path()), (std::vector<std::string>{"alias.png", "app.png", "levels.csv", "r.csv"}));
}

// A signal while outputs are being written, SIGKILL included: the process ends by it, and
// no temporary file is left beside the outputs (a new file has no name until it is whole).
TEST_F(OutputName, SignalsLeaveNoTemporaryFile) {
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer delays a signal until its runtime is ready for it, so a program under
    // it may be past the write, or past its end, when the signal lands.
    GTEST_SKIP() << "signal timing is ThreadSanitizer's own; the other suites run this";
#endif
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGKILL}) {
        SCOPED_TRACE(strsignal(signal));
        const std::string out = dir_.file("screens-" + std::to_string(signal));
        std::filesystem::create_directory(out);
        fflush(nullptr);
        const pid_t child = fork();
        if (child == 0) {
            const int devnull = open("/dev/null", O_WRONLY);
            dup2(devnull, STDOUT_FILENO);
            dup2(devnull, STDERR_FILENO);
            execl(PIXPOWER_BINARY, PIXPOWER_BINARY, "calibrate", "screens", "--size", "4000x8000", out.c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        // Waits for the first screen to be written: the next is being made and written then.
        int status = 0;
        bool ended = false;
        while (namesIn(out).empty()) {
            if (waitpid(child, &status, WNOHANG) == child) {
                ended = true;
                break;
            }
            usleep(1000);
        }
        ASSERT_FALSE(ended) << "the program ended before it wrote anything";
        kill(child, signal);
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        const std::vector<std::string> names = namesIn(out);
        EXPECT_LT(names.size(), 20u) << "the program finished before the signal";
        for (const std::string& name : names) EXPECT_EQ(name.find(".pixpower-"), std::string::npos) << name;
    }
}

// The removal of temporary names on a signal chains to what was there: a handler the
// program's caller installed still runs, and an ignored signal stays ignored.
TEST(SignalHooks, WhatWasThereStillFollows) {
    fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        signal(SIGHUP, [](int) { _exit(42); });
        signal(SIGTERM, SIG_IGN);
        installProcessHooks();
        raise(SIGTERM);  // ignored, as before
        raise(SIGHUP);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 42) << status;
}

}  // namespace
}  // namespace pixpower
