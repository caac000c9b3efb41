// Outputs are whole or absent: a write that fails, to standard output or to a file, fails
// the run with one line, and no file is left cut short under the name asked for.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <streambuf>
#include <string>

#include "tests/tools/pixpower_process.h"
#include "tests/tools/pixpower_run.h"
#include "tools/pixpower/input/load_image.h"
#include "tools/pixpower/output/png_writer.h"
#include "tools/pixpower/output/screens.h"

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
    // The real thing: the program's own stdout on a device that is always full.
    const Ran ran = runProgram({PIXPOWER_BINARY, "--format", "csv", image_}, "/dev/full");
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(ran.output, "pixpower: standard output: could not be written (No space left on device)\n");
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
        EXPECT_EQ(entry.path().string().find(".partial-"), std::string::npos) << entry.path();
    }
    EXPECT_EQ(files, 3u);
}

// On a file system that fills up (a 16 KiB tmpfs in a mount namespace of the test's own,
// which needs root): each output fails with one line, and nothing stays there.
TEST_F(OutputFailure, FullFileSystemLeavesNothingBehind) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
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
        "pixpower: " + full + "/sweep.png: the picture could not be written whole (is the disk full?)",
        "status 1",
        "pixpower: " + full + "/marked.png: could not be written (No space left on device)",
        "status 1",
        "pixpower: standard output: could not be written (No space left on device)",
        "status 1",
        "end",
    };
    EXPECT_EQ(seen, expected) << ran.output;
}

}  // namespace
}  // namespace pixpower
