// What the tool reads is bounded by what it reads, not by what a file says of itself;
// every number that enters is finite and in range; what a message shows of a file is
// escaped and short. Each case is made here from scratch, in the test's own folder.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/tools/support/pixpower_run.h"
#include "tools/pixpower/plot/png_writer.h"
#include "tools/pixpower/calibration/app_screen.h"

namespace pixpower {
namespace {

// A FIFO that gives bytes without end to whoever opens it, until that reader lets go: a
// device that never ends, which any user can make. The writer gives up when nobody opens it.
class EndlessFifo {
public:
    explicit EndlessFifo(const std::string& path) : path_(path) {
        signal(SIGPIPE, SIG_IGN);
        if (mkfifo(path.c_str(), 0600) != 0) ADD_FAILURE() << "mkfifo " << path << ": " << strerror(errno);
        writer_ = std::thread([this] {
            int fd = -1;
            for (int tries = 0; fd < 0 && tries < 20000; ++tries) {
                fd = open(path_.c_str(), O_WRONLY | O_NONBLOCK);
                if (fd < 0) usleep(500);
            }
            if (fd < 0) return;
            fcntl(fd, F_SETFL, 0);  // blocking from here on: the reader sets the pace
            const std::string chunk(1 << 16, '1');
            while (write(fd, chunk.data(), chunk.size()) > 0) {
            }
            close(fd);
        });
    }
    ~EndlessFifo() { writer_.join(); }
    EndlessFifo(const EndlessFifo&) = delete;
    EndlessFifo& operator=(const EndlessFifo&) = delete;

private:
    std::string path_;
    std::thread writer_;
};

// The pixpower program with `args`, in a process of its own under a 4 GiB address-space
// limit where that can be set (the sanitizers reserve more): its exit status, and what it
// wrote to each stream.
Outcome runLimited(const std::vector<std::string>& args, const std::string& scratch) {
    const std::string out = scratch + ".out", err = scratch + ".err";
    fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
        const rlimit limit = {4ull << 30, 4ull << 30};
        setrlimit(RLIMIT_AS, &limit);
#endif
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (o < 0 || e < 0 || dup2(o, STDOUT_FILENO) < 0 || dup2(e, STDERR_FILENO) < 0) _exit(126);
        std::vector<char*> argv = {const_cast<char*>(PIXPOWER_BINARY)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(PIXPOWER_BINARY, argv.data());
        _exit(127);
    }
    int status = -1;
    waitpid(child, &status, 0);
    return Outcome{WIFEXITED(status) ? WEXITSTATUS(status) : -1, fileContents(out), fileContents(err)};
}

class InputBounds : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_THROW(writePng(image_, appScreen(72, 128, lightAppTheme())));
        std::ofstream(readings_) << "white,255,700\nblack,255,100\nred,255,300\ngreen,255,350\nblue,255,450\n";
    }
    TempDir dir_;
    const std::string image_ = dir_.file("app.png");
    const std::string readings_ = dir_.file("readings.csv");
};

// A levels file, readings and a saved calibration from a device without end, from a
// directory and from a file over the limit: one line naming the file, exit 1, never
// memory without bound nor an abort.
TEST_F(InputBounds, TextInputsAreBoundedByWhatIsRead) {
    // Sparse: it reads as zeros and takes no room on the disk.
    const std::string huge = dir_.file("huge.csv");
    { std::ofstream(huge) << ""; }
    ASSERT_EQ(truncate(huge.c_str(), 80L << 20), 0);
    struct Kind {
        std::vector<std::string> before, after;
        std::string kind;
        long limit;
    };
    const Kind kinds[] = {
        {{"timeline", "--levels"}, {image_}, "a csv of seconds,level rows", 64L << 20},
        {{"calibrate", "fit"}, {}, "a csv of screen,level,power rows", 16L << 20},
        {{"--calibration"}, {image_}, "a calibration (json)", 1L << 20},
    };
    int n = 0;
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.kind);
        auto args = [&](const std::string& file) {
            std::vector<std::string> all = k.before;
            all.push_back(file);
            all.insert(all.end(), k.after.begin(), k.after.end());
            return all;
        };
        const std::string most = std::to_string(k.limit) + " bytes";
        const std::string fifo = dir_.file("endless-" + std::to_string(n++));
        Outcome r;
        {
            EndlessFifo endless(fifo);
            r = runLimited(args(fifo), dir_.file("outcome"));
        }
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "pixpower: " + fifo + ": goes on past " + most + ", more than " + k.kind +
                             " can be (a device without end?)\n");
        r = runLimited(args(dir_.path()), dir_.file("outcome"));
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "pixpower: " + dir_.path() + ": is a directory, not " + k.kind + "\n");
        r = runLimited(args(huge), dir_.file("outcome"));
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "pixpower: " + huge + ": is larger than " + k.kind + " can be (" + most + ")\n");
    }
}

// plan --target holds every image's error at every count: more than it can hold is a
// usage error before any image is read.
TEST_F(InputBounds, PlanTargetHoldsBoundedFigures) {
    std::vector<std::string> args = {"plan", "--size", "72x128", "--target", "2", "--max-samples", "100000"};
    for (int i = 0; i < 10000; ++i) args.push_back(dir_.file("screen-" + std::to_string(i) + ".png"));
    const Outcome r = runLimited(args, dir_.file("outcome"));
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "pixpower: 10000 images at 100000 counts are 1000000000 error figures, more than the "
                     "50000000 one run holds; give fewer images or a smaller --max-samples (see --help)\n");
}

// Every number that enters is finite and in range, said of the flag or of the file's line
// or key it came from.
TEST_F(InputBounds, NumbersAreFiniteWhereTheyEnter) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string error;
    };
    const std::string rec = dir_.file("absent.mkv");
    const Case cases[] = {
        {{"calibrate", "fit", readings_, "--self", "nan"}, 2, "--self: takes a finite decimal number, not 'nan'"},
        {{"--white", "0x10", "--black", "1", "--red", "1", "--green", "1", "--blue", "1", image_}, 2,
         "--white: takes a finite decimal number, not '0x10'"},
        {{"timeline", "--trace-offset", "inf", rec}, 2, "--trace-offset: takes a finite decimal number, not 'inf'"},
        {{"timeline", "--trace-offset", "1e308", rec}, 2, "--trace-offset: takes seconds from -10^12 to 10^12, not '1e308'"},
        {{"timeline", "--battery-voltage", "inf", rec}, 2, "--battery-voltage: takes a finite decimal number, not 'inf'"},
        {{"plan", "--size", "72x128", "--target", "inf", image_}, 2, "--target: takes a finite decimal number, not 'inf'"},
        // A budget is said as given: 1e-400 is 0 in a double, but it was not written as 0.
        {{"--max-power", "1e-400", image_}, 2, "--max-power takes a power above 0, not 1e-400"},
        {{"--max-power", "-0", image_}, 2, "--max-power takes a power above 0, not -0"},
        {{"timeline", "--max-energy", "0", rec}, 2, "--max-energy takes an energy above 0, not 0"},
        {{"timeline", "--max-increase", "-1e-9", rec}, 2, "--max-increase takes a percent of 0 or more, not -1e-9"},
        {{"--samples", "", image_}, 2, "--samples: takes a whole number from -2147483648 to 2147483647, not ''"},
        {{"sweep", "--samples", "", image_}, 2,
         "--samples: takes positive whole counts separated by commas, such as 100,800,3200, not ''"},
        {{"sweep", "--samples", "1,,2", image_}, 2,
         "--samples: takes positive whole counts separated by commas, such as 100,800,3200, not '1,,2'"},
        {{"sweep", "--samples", "0,8", image_}, 2,
         "--samples: takes positive whole counts separated by commas, such as 100,800,3200, not '0,8'"},
        // A mistyped flag is answered with the nearest one, of the command it was given to.
        {{"--max-increse", "10", image_}, 2,
         "The following argument was not expected: --max-increse (did you mean --max-increase?)"},
        {{"calibrate", "fit", "--by-levle", readings_}, 2,
         "The following argument was not expected: --by-levle (did you mean --by-level?)"},
        {{"timeline", "--plto", "x.png", rec}, 2, "The following argument was not expected: --plto (did you mean --plot?)"},
        {{"--nothing-like-it", image_}, 2, "The following argument was not expected: --nothing-like-it"},
        {{"--budget-on", "phone", image_}, 2, "--budget-on takes full-scan, sampled or panel, not 'phone'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        const Outcome r = run(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, "pixpower: " + c.error + (c.status == 2 ? " (see --help)" : "") + "\n");
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(run({"sweep", "--samples", "8,16", image_}).status, 0);
}

// Readings: the size line through the same limits as --size, numbers strictly decimal
// and below what could overflow the coefficients, each screen once a level; what a
// message shows of the file escaped and cut.
TEST_F(InputBounds, ReadingsAreCheckedLineByLine) {
    struct Case {
        std::string text;
        std::string error;
    };
    const std::string sizes = "is not WIDTHxHEIGHT of at most 67108864 pixels, such as 1080x2400";
    const Case cases[] = {
        {"# size: 20000x20000\nwhite,255,1\n", "line 1: size '20000x20000' " + sizes},
        {"# size: 999999x999999\nwhite,255,1\n", "line 1: size '999999x999999' " + sizes},
        {"# size: 0x0\nwhite,255,1\n", "line 1: size '0x0' " + sizes},
        {"white,255,0x10\n", "line 1: power '0x10' is not a number"},
        {"white,255,nan\n", "line 1: power 'nan' is not a number"},
        {"white,255,1e308\n", "line 1: power 1e308 is more than 10^9 in any unit; is it a reading?"},
        {"white,12x,1\n", "line 1: level '12x' is not 0 to 255"},
        {"white,255,700\nblack,255,1\nwhite,255,710\n",
         "line 3: white at level 255 again (first on line 1); give each screen one reading a level"},
        {std::string("white,255,1\0\x1b[31mred\n", 21), "line 1: power '1\\x00\\x1B[31mred' is not a number"},
        {std::string(10000, ',') + "\n",
         "line 1: expected screen,level,power, not '" + std::string(60, ',') + "...'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        const std::string file = dir_.file("bad.csv");
        std::ofstream(file, std::ios::binary) << c.text;
        const Outcome r = run({"calibrate", "fit", file});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "pixpower: " + file + ": " + c.error + "\n");
    }
    // A reading of 0 cannot have a relative residual: the report says it left it out.
    std::ofstream(dir_.file("zero.csv")) << "white,255,700\nblack,255,100\nred,255,300\ngreen,255,350\nblue,255,450\n"
                                         << "yellow,255,0\ngrey-128,255,300\n";
    const Outcome zero = run({"calibrate", "fit", dir_.file("zero.csv")});
    EXPECT_EQ(zero.status, 0) << zero.err;
    EXPECT_NE(zero.out.find("on the 1 reading the device's calibration does not use"), std::string::npos) << zero.out;
    EXPECT_NE(zero.out.find("1 reading of 0 is left out of those figures: a relative residual needs a reading above 0\n"),
              std::string::npos)
        << zero.out;
}

// A saved calibration: any size of number told apart from -1, a key given twice refused,
// and its values named by file and key in warnings, never as flags.
TEST_F(InputBounds, SavedCalibrationIsNamedByFileAndKey) {
    const std::string file = dir_.file("cal.json");
    auto save = [&](const std::string& arguments) {
        std::ofstream(file) << "{\"arguments\": {" << arguments << "}}\n";
    };
    const std::string rest = "\"white\": 700, \"black\": 100, \"red\": 300, \"green\": 350, \"blue\": 450";
    save("\"sampling\": 18446744073709551615, \"self\": 100, " + rest);
    Outcome r = run({"--calibration", file, image_});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "pixpower: " + file + ": \"arguments\" has no whole number \"sampling\" from -2147483648 to "
                     "2147483647 (it has 18446744073709551615)\n");
    save("\"sampling\": 800, \"sampling\": 900, \"self\": 100, " + rest);
    r = run({"--calibration", file, image_});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "pixpower: " + file + ": the key \"sampling\" is given twice in one object\n");
    save("\"sampling\": -1, \"self\": -2, " + rest);
    r = run({"--calibration", file, image_});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "pixpower: warning: " + file + ": \"sampling\" -1 is not positive; the default 800 is in force\n"
                     "pixpower: warning: " + file + ": \"self\" -2 is not positive; the default 39 is in force\n");
    // A count given as a flag is named as the flag.
    r = run({"--calibration", file, "--samples", "0", image_});
    EXPECT_EQ(r.err.rfind("pixpower: warning: --samples 0 is not positive", 0), 0u) << r.err;
}

// calibrate screens into a link to a folder not made yet makes the folder where the link
// points; when a screen cannot be written, the count says so.
TEST_F(InputBounds, ScreensFollowALinkAndCountWhatWasWritten) {
    std::filesystem::create_symlink("made/screens", dir_.file("link"));
    Outcome r = run({"calibrate", "screens", "--size", "36x64", dir_.file("link")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(std::filesystem::is_regular_file(dir_.file("made/screens/white.png")));
    EXPECT_TRUE(std::filesystem::is_symlink(dir_.file("link")));
    // A directory where one screen's file would go.
    std::filesystem::create_directory(dir_.file("made/screens/white.png.dir"));
    std::filesystem::remove(dir_.file("made/screens/white.png"));
    std::filesystem::rename(dir_.file("made/screens/white.png.dir"), dir_.file("made/screens/white.png"));
    r = run({"calibrate", "screens", "--size", "36x64", dir_.file("link")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "pixpower: " + dir_.file("link") + "/white.png: is a directory\n");
    EXPECT_EQ(r.out.rfind("18 of 19 screens of 36x64 written, and ", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("; the others could not be written (see above)\n"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace pixpower
