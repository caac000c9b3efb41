// Outputs where someone else has a hand in the folder, the links or the descriptors: the
// run writes only the file it was asked for, or fails saying why, and never writes through
// a name another user put in its way.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/tools/support/pixpower_other_user.h"
#include "tests/tools/support/pixpower_process.h"
#include "tests/tools/support/pixpower_run.h"
#include "tools/pixpower/input/load_image.h"
#include "tools/pixpower/plot/png_writer.h"
#include "tools/pixpower/calibration/app_screen.h"

namespace pixpower {
namespace {

constexpr uid_t kNobody = 65534;

std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

struct FileState {
    std::string contents;
    mode_t mode;
    uid_t uid;
    gid_t gid;
};
FileState stateOf(const std::string& path) {
    struct stat info {};
    lstat(path.c_str(), &info);
    return FileState{fileContents(path), info.st_mode, info.st_uid, info.st_gid};
}
void expectUnchanged(const std::string& path, const FileState& before) {
    const FileState now = stateOf(path);
    EXPECT_EQ(now.contents, before.contents) << path;
    EXPECT_EQ(now.mode, before.mode) << path;
    EXPECT_EQ(now.uid, before.uid) << path;
}

class HostileOutput : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(chmod(dir_.path().c_str(), 0755), 0);
        ASSERT_NO_THROW(writePng(image_, appScreen(72, 128, lightAppTheme())));
        ASSERT_NO_THROW(writePng(dir_.file("dark.png"), appScreen(72, 128, darkAppTheme())));
        std::ofstream(series_) << "seconds,image\n0,app.png\n1,dark.png\n2,\n";
        std::ofstream(secret_) << "root's own\n";
        ASSERT_EQ(chmod(secret_.c_str(), 0600), 0);
        chmod(image_.c_str(), 0644);
        chmod(dir_.file("dark.png").c_str(), 0644);
        chmod(series_.c_str(), 0644);
    }
    TempDir dir_;
    const std::string image_ = dir_.file("app.png");
    const std::string series_ = dir_.file("series.csv");
    const std::string secret_ = dir_.file("secret.txt");
};

// Another user who owns the output's folder and swaps every temporary name that appears
// there for a link to a file of this user's: the run writes only through its own
// descriptor, so the file the link leads to is never written, and the output is either
// this run's picture or a failure saying it was replaced.
TEST_F(HostileOutput, SwappedTemporaryNeverRedirectsTheOutput) {
    const std::string evil = dir_.file("evil");
    std::filesystem::create_directory(evil);
    ASSERT_EQ(chmod(evil.c_str(), 0755), 0);
    if (OtherUser::dropped()) {
        ASSERT_EQ(chown(evil.c_str(), kNobody, kNobody), 0);
    }
    const FileState before = stateOf(secret_);
    int swapped = 0;
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string plot = evil + "/plot.png";
        std::filesystem::remove(plot);
        std::ofstream(plot) << "the folder owner's old plot\n";  // so that a temporary name is needed
        if (OtherUser::dropped()) {
            ASSERT_EQ(chown(plot.c_str(), kNobody, kNobody), 0);
        }
        int ready[2], stop[2], counts[2];
        ASSERT_EQ(pipe(ready), 0);
        ASSERT_EQ(pipe2(stop, O_NONBLOCK), 0);
        ASSERT_EQ(pipe(counts), 0);
        fflush(nullptr);
        const pid_t watcher = fork();
        if (watcher == 0) {
            if (OtherUser::dropped() && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(3);
            const int watch = inotify_init1(IN_NONBLOCK);
            if (watch < 0 || inotify_add_watch(watch, evil.c_str(), IN_CREATE | IN_MOVED_TO) < 0) _exit(4);
            if (write(ready[1], "r", 1) != 1) _exit(5);
            int n = 0;
            alignas(inotify_event) char events[4096];
            char stopped;
            while (read(stop[0], &stopped, 1) != 1) {
                const ssize_t got = read(watch, events, sizeof(events));
                for (ssize_t at = 0; at < got;) {
                    const auto* e = reinterpret_cast<const inotify_event*>(events + at);
                    const std::string name = e->len > 0 ? e->name : "";
                    if (name.rfind(".pixpower-", 0) == 0) {
                        const std::string there = evil + "/" + name;
                        unlink(there.c_str());
                        if (symlink(secret_.c_str(), there.c_str()) == 0) ++n;
                    }
                    at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
                }
            }
            if (write(counts[1], &n, sizeof(n)) != sizeof(n)) _exit(6);
            _exit(0);
        }
        close(ready[1]);
        close(counts[1]);
        close(stop[0]);
        char r;
        ASSERT_EQ(read(ready[0], &r, 1), 1);
        const Ran ran = runProgram({PIXPOWER_BINARY, "timeline", "--plot", plot, series_});
        ASSERT_EQ(write(stop[1], "s", 1), 1);
        int n = 0;
        if (read(counts[0], &n, sizeof(n)) == sizeof(n)) swapped += n;
        int status;
        waitpid(watcher, &status, 0);
        for (int fd : {ready[0], counts[0], stop[1]}) close(fd);
        expectUnchanged(secret_, before);
        if (ran.status == 0) {
            struct stat info;
            ASSERT_EQ(lstat(plot.c_str(), &info), 0);
            EXPECT_TRUE(S_ISREG(info.st_mode));
            EXPECT_NO_THROW(loadImage(plot)) << ran.output;
        } else {
            EXPECT_EQ(ran.status, 1);
            EXPECT_NE(ran.output.find(" by another program "), std::string::npos) << ran.output;
        }
    }
    RecordProperty("swaps", swapped);
}

// A link in a sticky folder anyone may write, left there by another user and leading to a
// file of this user's, is not followed, whatever fs.protected_symlinks says; one this user
// made there is.
TEST_F(HostileOutput, StickyFolderLinkOfAnotherUserIsNotFollowed) {
    if (geteuid() != 0) GTEST_SKIP() << "a link of another user's needs root to make";
    const std::string sticky = dir_.file("sticky");
    std::filesystem::create_directory(sticky);
    ASSERT_EQ(chmod(sticky.c_str(), 01777), 0);
    const std::string link = sticky + "/out.png";
    ASSERT_EQ(symlink(secret_.c_str(), link.c_str()), 0);
    ASSERT_EQ(lchown(link.c_str(), kNobody, kNobody), 0);
    const FileState before = stateOf(secret_);
    const Outcome r = run({"--show-samples", link, image_});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "pixpower: " + link + ": is a link another user made in " + sticky +
                         ", a sticky folder anyone may write; it is not followed (Permission denied)\n");
    EXPECT_EQ(r.out, "") << "refused before any work";
    expectUnchanged(secret_, before);
    // This user's own link there is followed.
    ASSERT_EQ(lchown(link.c_str(), 0, 0), 0);
    const std::string target = dir_.file("marked.png");
    ASSERT_EQ(unlink(link.c_str()), 0);
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    EXPECT_EQ(run({"--show-samples", link, image_}).status, 0);
    EXPECT_NO_THROW(loadImage(target));
}

// The same rule for a link on the way: another user's link in a sticky folder, naming a
// folder of this user's, is not followed by any writer, nor as calibrate screens' OUTDIR,
// and nothing in the folder it leads to changes. This user's own link there is followed.
TEST_F(HostileOutput, StickyFolderLinkOnTheWayIsNotFollowed) {
    if (geteuid() != 0) GTEST_SKIP() << "a link of another user's needs root to make";
    const std::string sticky = dir_.file("st"), mine = dir_.file("mine");
    std::filesystem::create_directory(sticky);
    std::filesystem::create_directory(mine);
    ASSERT_EQ(chmod(sticky.c_str(), 01777), 0);
    const std::string readings = dir_.file("r.csv");
    std::ofstream(readings) << "screen,level,power\nwhite,255,500\nblack,255,40\nred,255,150\n"
                               "green,255,200\nblue,255,250\n";
    std::ofstream(mine + "/white.png") << "root's own white";
    const std::string link = sticky + "/sdir";
    ASSERT_EQ(symlink(mine.c_str(), link.c_str()), 0);
    ASSERT_EQ(lchown(link.c_str(), kNobody, kNobody), 0);
    const std::string rule = " another user made in " + sticky +
                             ", a sticky folder anyone may write; it is not followed (Permission denied)\n";
    struct Case {
        std::vector<std::string> args;
        std::string output;
    };
    const Case cases[] = {
        {{"--power-map", link + "/out.png", image_}, link + "/out.png"},
        {{"--show-samples", link + "/white.png", image_}, link + "/white.png"},
        {{"timeline", "--plot", link + "/white.png", series_}, link + "/white.png"},
        {{"timeline", "--trace", link + "/t.json", series_}, link + "/t.json"},
        {{"calibrate", "fit", readings, "--write", link + "/white.png"}, link + "/white.png"},
        {{"calibrate", "screens", "--size", "8x8", link}, link},
        {{"calibrate", "screens", "--size", "8x8", link + "/more"}, link + "/more"},
        {{"--show-samples", link + "/../st/sdir/./white.png", image_}, link + "/../st/sdir/./white.png"},
    };
    for (const Case& c : cases) {
        const Outcome r = run(c.args);
        EXPECT_EQ(r.status, 1) << c.args[0] << " " << c.args[1];
        const std::string why = c.output == link ? ": is a link" : ": goes through " + link + ", a link";
        EXPECT_EQ(r.err, "pixpower: " + c.output + why + rule) << c.args[0] << " " << c.args[1];
        EXPECT_EQ(namesIn(mine), std::vector<std::string>{"white.png"}) << c.args[0] << " " << c.args[1];
        EXPECT_EQ(fileContents(mine + "/white.png"), "root's own white");
    }
    // This user's own link there is followed, by a writer and as OUTDIR.
    ASSERT_EQ(lchown(link.c_str(), 0, 0), 0);
    EXPECT_EQ(run({"--power-map", link + "/out.png", image_}).status, 0);
    EXPECT_NO_THROW(loadImage(mine + "/out.png"));
    EXPECT_EQ(run({"calibrate", "screens", "--size", "8x8", link}).status, 0);
    EXPECT_NO_THROW(loadImage(mine + "/white.png"));
}

// Outputs are told apart by what their names lead to: one file reached through a linked
// folder is one file, and two files that only look alike once ".." is taken lexically are two.
TEST_F(HostileOutput, OutputsAreComparedByWhatTheirNamesLeadTo) {
    std::filesystem::create_directories(dir_.file("a/d"));
    std::filesystem::create_directory_symlink("a/d", dir_.file("linkdir"));
    const std::string plot = dir_.file("a/d/x.out"), trace = dir_.file("linkdir/x.out");
    const Outcome same = run({"timeline", "--plot", plot, "--trace", trace, series_});
    EXPECT_EQ(same.status, 2);
    EXPECT_EQ(same.err, "pixpower: --plot " + plot + " and --trace " + trace +
                            " are the same file; give each output a name of its own (see --help)\n");
    // linkdir/.. is a, not the test's folder: two files.
    const Outcome two = run({"timeline", "--plot", dir_.file("x.out"), "--trace", dir_.file("linkdir/../x.out"), series_});
    EXPECT_EQ(two.status, 0) << two.err;
    EXPECT_NO_THROW(loadImage(dir_.file("x.out")));
    EXPECT_NE(fileContents(dir_.file("a/x.out")).find("traceEvents"), std::string::npos);
}

// /dev/stdout and its kind are the descriptor the run holds: into a file, the trace and the
// table both stay, in the order written; into a pipe, the trace arrives; into a pipe whose
// reader quits, the output fails with a message and nothing is left anywhere.
TEST_F(HostileOutput, StandardOutputNamesAreTheDescriptor) {
    const std::string out = dir_.file("out.txt");
    for (const char* name : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}) {
        SCOPED_TRACE(name);
        const Ran ran = runProgram({PIXPOWER_BINARY, "timeline", "--trace", name, series_}, out);
        EXPECT_EQ(ran.status, 0) << ran.output;
        const std::string written = fileContents(out);
        const size_t table = written.find("mean power"), trace = written.find("traceEvents");
        EXPECT_NE(table, std::string::npos) << written;
        EXPECT_NE(trace, std::string::npos) << written;
        EXPECT_LT(table, trace) << written;
        struct stat info;
        ASSERT_EQ(lstat(out.c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
    }
    const Ran piped = runProgram({PIXPOWER_BINARY, "timeline", "--format", "csv", "--trace", "/dev/stdout", series_});
    EXPECT_EQ(piped.status, 0) << piped.output;
    EXPECT_NE(piped.output.find("traceEvents"), std::string::npos);
    // Descriptors that cannot take it are said before any work.
    const Ran closed = runProgram({PIXPOWER_BINARY, "timeline", "--trace", "/dev/fd/9", series_});
    EXPECT_EQ(closed.status, 1);
    EXPECT_EQ(closed.output, "pixpower: /dev/fd/9: names descriptor 9, which is not open (Bad file descriptor)\n");
}

// A FIFO whose reader takes ten bytes and goes: the run says so and fails (no SIGPIPE
// death), the report is still made, and no temporary folder or file is left, wherever
// TMPDIR points or whether it exists.
TEST_F(HostileOutput, ReaderThatQuitsFailsTheOutputOnly) {
    // Noise does not compress: its marked copy is far larger than a pipe holds.
    RgbaImage noise = uniformScreen(512, 512, {0, 0, 0});
    uint32_t state = 12345;
    for (uint8_t& byte : noise.rgba) byte = static_cast<uint8_t>((state = state * 1103515245u + 12345u) >> 24);
    const std::string noisy = dir_.file("noise.png");
    ASSERT_NO_THROW(writePng(noisy, noise));
    const std::string fifo = dir_.file("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string tmp = dir_.file("tmp");
    std::filesystem::create_directory(tmp);
    for (const std::string& tmpdir : {tmp, dir_.file("no-such-tmp")}) {
        SCOPED_TRACE(tmpdir);
        std::string head;
        std::thread reader([&] {
            const int fd = open(fifo.c_str(), O_RDONLY);
            char ten[10];
            const ssize_t n = read(fd, ten, sizeof(ten));
            if (n > 0) head.assign(ten, static_cast<size_t>(n));
            close(fd);
        });
        const Ran ran = runProgram({"/usr/bin/env", "TMPDIR=" + tmpdir, PIXPOWER_BINARY, "--show-samples", fifo, noisy});
        reader.join();
        EXPECT_EQ(ran.status, 1) << ran.output;
        EXPECT_NE(ran.output.find("pixpower: " + fifo + ": could not be written (its reader went away: Broken pipe)\n"),
                  std::string::npos)
            << ran.output;
        EXPECT_NE(ran.output.find("full scan"), std::string::npos) << "the report is made";
        EXPECT_EQ(head.substr(0, 4), "\x89PNG");
        EXPECT_TRUE(namesIn(tmp).empty());
        // A device without TMPDIR.
        const Ran null = runProgram({"/usr/bin/env", "TMPDIR=" + tmpdir, PIXPOWER_BINARY, "--show-samples", "/dev/null", image_});
        EXPECT_EQ(null.status, 0) << null.output;
    }
    for (const std::string& name : namesIn(dir_.path())) EXPECT_EQ(name.find(".pixpower-"), std::string::npos) << name;
}

// With the working folder gone, a relative output fails with a message (not an abort), and
// a plot by its full path is still made.
TEST_F(HostileOutput, WorkingFolderRemoved) {
    const std::string gone = dir_.file("gone");
    std::filesystem::create_directory(gone);
    const std::string script = "cd \"$1\" && rmdir \"$1\" && \"$2\" timeline --plot plot.png \"$3\"; echo \"status $?\";"
                               "\"$2\" timeline --plot \"$4\" \"$3\" >/dev/null; echo \"status $?\"";
    const Ran ran = runProgram({"/bin/sh", "-c", script, "sh", gone, PIXPOWER_BINARY, series_, dir_.file("full.png")});
    EXPECT_NE(ran.output.find("pixpower: plot.png: the working folder no longer exists; name the output by its full path\n"
                              "status 1\nstatus 0\n"),
              std::string::npos)
        << ran.output;
    EXPECT_NO_THROW(loadImage(dir_.file("full.png")));
}

// What the run can tell of an output before it starts is said before any work: a missing
// folder, a socket, another user's file in a sticky folder.
TEST_F(HostileOutput, UnwritableOutputsAreSaidBeforeTheWork) {
    const std::string socketPath = dir_.file("sock");
    const int s = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    strncpy(address.sun_path, socketPath.c_str(), sizeof(address.sun_path) - 1);
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    struct Case {
        std::string output, error;
    };
    const Case cases[] = {
        {dir_.file("missing/plot.png"), "No such file or directory"},
        {socketPath, "is a socket; an output is a file, a device or a FIFO"},
        {dir_.path(), "is a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        const Outcome r = run({"timeline", "--plot", c.output, series_});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "pixpower: " + c.output + ": " + c.error + "\n");
        EXPECT_EQ(r.out, "");
    }
    close(s);

    if (!OtherUser::dropped()) return;
    // Another user's file in a sticky folder: only its owner may replace it.
    const OtherUser nobody(dir_.path());
    const std::string sticky = dir_.file("sticky");
    std::filesystem::create_directory(sticky);
    ASSERT_EQ(chmod(sticky.c_str(), 01777), 0);
    const std::string theirs = sticky + "/plot.png";
    std::ofstream(theirs) << "root's plot\n";
    ASSERT_EQ(chmod(theirs.c_str(), 0666), 0);
    const FileState before = stateOf(theirs);
    const Ran ran = runProgram(nobody.command({"timeline", "--plot", theirs, series_}));
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(ran.output, "pixpower: " + theirs + ": belongs to another user, in the sticky folder " + sticky +
                              ", where only its owner may replace it (Operation not permitted)\n");
    expectUnchanged(theirs, before);
    // A folder this user may not write, though others may.
    const std::string closed = dir_.file("closed");
    std::filesystem::create_directory(closed);
    ASSERT_EQ(chmod(closed.c_str(), 0775), 0);
    const Ran denied = runProgram(nobody.command({"timeline", "--plot", closed + "/plot.png", series_}));
    EXPECT_EQ(denied.output, "pixpower: " + closed + "/plot.png: its folder " + closed +
                                 " is not writable by this user (Permission denied)\n");
}

// A group member who replaces a group-writable file keeps its group and mode; root keeps
// the owner too.
TEST_F(HostileOutput, GroupAndModeAreKept) {
    if (!OtherUser::dropped()) GTEST_SKIP() << "another user and group need root";
    const OtherUser member(dir_.path());
    const std::string shared = dir_.file("shared");
    std::filesystem::create_directory(shared);
    ASSERT_EQ(chmod(shared.c_str(), 0777), 0);
    const std::string plot = shared + "/plot.png";
    std::ofstream(plot) << "old\n";
    ASSERT_EQ(chown(plot.c_str(), 0, 100), 0);
    ASSERT_EQ(chmod(plot.c_str(), 0664), 0);
    const Ran ran = runProgram(member.command({"timeline", "--plot", plot, series_}, "users"));
    EXPECT_EQ(ran.status, 0) << ran.output;
    struct stat info;
    ASSERT_EQ(stat(plot.c_str(), &info), 0);
    EXPECT_EQ(info.st_gid, 100u);
    EXPECT_EQ(info.st_mode & 07777, 0664u);
    EXPECT_EQ(info.st_uid, kNobody);
    ASSERT_EQ(chown(plot.c_str(), 1234, 100), 0);
    EXPECT_EQ(run({"timeline", "--plot", plot, series_}).status, 0);
    ASSERT_EQ(stat(plot.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 1234u);
    EXPECT_EQ(info.st_gid, 100u);
}

// In an append-only folder a new output is made (it needs no name of its own first) and an
// existing one is refused before the work, leaving nothing.
TEST_F(HostileOutput, AppendOnlyFolder) {
    const std::string folder = dir_.file("append");
    std::filesystem::create_directory(folder);
    std::ofstream(folder + "/old.png") << "old\n";
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    int flags = 0;
    const bool set = fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                     (flags |= FS_APPEND_FL, ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
    if (!set) {
        if (fd >= 0) close(fd);
        GTEST_SKIP() << "no append-only flag here (needs root and a file system that has it)";
    }
    const Outcome made = run({"timeline", "--plot", folder + "/new.png", series_});
    const Outcome refused = run({"timeline", "--plot", folder + "/old.png", series_});
    const std::vector<std::string> names = namesIn(folder);
    flags &= ~FS_APPEND_FL;
    ioctl(fd, FS_IOC_SETFLAGS, &flags);
    close(fd);
    EXPECT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "pixpower: " + folder + "/old.png: its folder " + folder +
                               " is append-only, where no file may be replaced; it is left as it is\n");
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(names, (std::vector<std::string>{"new.png", "old.png"}));
}

}  // namespace
}  // namespace pixpower
