// pixpower as an unprivileged user on a busy machine: nothing it does may need a privilege
// to finish in time, and the result is the same as root's. CI runs as root, so the test
// drops to "nobody" with setpriv; run by anyone else it runs as that user.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/tools/support/pixpower_other_user.h"
#include "tests/tools/support/pixpower_process.h"
#include "tests/tools/support/temp_dir.h"
#include "tools/samples/recording_writer.h"
#include "tools/pixpower/calibration/app_screen.h"

namespace pixpower {
namespace {

// Every core the test may use kept busy at normal priority while it lives.
class BusyCores {
public:
    BusyCores() {
        cpu_set_t cpus;
        const int cores = sched_getaffinity(0, sizeof(cpus), &cpus) == 0 ? CPU_COUNT(&cpus) : 2;
        for (int i = 0; i < cores; ++i) {
            threads_.emplace_back([this] {
                while (!stop_.load(std::memory_order_relaxed)) {
                }
            });
        }
    }
    ~BusyCores() {
        stop_ = true;
        for (std::thread& t : threads_) t.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

TEST(PixpowerUnprivileged, TimelineOnBusyCoresMatchesTheOwnersRun) {
    TempDir dir;
    const std::string recording = dir.file("scroll.mkv");
    {
        RecordingWriter writer;
        writer.open(recording, "ffv1", 360, 780, AVRational{1, 30});
        for (int i = 0; i < 60; ++i) writer.write(appScreen(360, 780, lightAppTheme(), 8u * i), i, 1);
        writer.finish();
    }
    // Readable by the user the run drops to, and so is what runs: OtherUser copies the
    // program, the library it loads and the sanitizers' suppression files out of the build
    // tree, which may sit in a folder only its owner may enter (a 0700 home).
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(chmod(recording.c_str(), 0644), 0);
    const OtherUser nobody(dir.path());
    const std::vector<std::string> args = {"timeline", "--format", "json", recording};
    std::vector<std::string> ownCommand = nobody.command(args);
    if (OtherUser::dropped()) ownCommand.erase(ownCommand.begin(), ownCommand.begin() + 5);  // the same, without the drop
    const Ran own = runProgram(ownCommand);
    ASSERT_EQ(own.status, 0) << own.output;
    ASSERT_NE(own.output.find("\"energy_full_scan\""), std::string::npos) << own.output;

    std::vector<std::string> unprivileged = nobody.command(args);
    if (OtherUser::dropped()) {
        // The drop itself must work, or the run below proves nothing.
        const Ran who = runProgram({SETPRIV_BINARY, "--reuid=nobody", "--regid=nogroup", "--clear-groups",
                                    "/usr/bin/id", "-u"});
        ASSERT_EQ(who.status, 0);
        ASSERT_NE(who.output, "0\n");
    }
    // Starved workers would never finish: a run that has not ended in five minutes is
    // stopped and fails (timeout's 124) instead of hanging the suite.
    unprivileged.insert(unprivileged.begin(), {TIMEOUT_BINARY, "--kill-after=10", "300"});
    Ran dropped;
    {
        BusyCores busy;
        dropped = runProgram(unprivileged);
    }
    EXPECT_EQ(dropped.status, 0) << (dropped.status == 124 ? "did not finish on busy cores" : dropped.output);
    // Run by a user without privileges there is no drop to test: then this is that user's
    // run on busy cores against the same user's on idle ones.
    EXPECT_EQ(dropped.output, own.output);
}

}  // namespace
}  // namespace pixpower
