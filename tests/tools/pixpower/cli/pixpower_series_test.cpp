// Screenshot series as their users write them and as they go wrong: the csv's own clock,
// rows that name one file many times or files that are no files, and the images a series
// or a readings file names, which no output may replace.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/tools/support/pixpower_run.h"
#include "tools/pixpower/input/load_image.h"
#include "tools/pixpower/plot/png_writer.h"
#include "tools/pixpower/calibration/app_screen.h"
#include "tools/samples/recording_writer.h"

namespace pixpower {
namespace {

const Colour kWhite{255, 255, 255};
const Colour kBlack{0, 0, 0};

class Series : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directory(dir_.file("shots"));
        ASSERT_NO_THROW(writePng(white_, uniformScreen(64, 48, kWhite)));
        ASSERT_NO_THROW(writePng(black_, uniformScreen(64, 48, kBlack)));
    }
    std::string series(const std::string& name, const std::string& rows) {
        const std::string path = dir_.file("shots/" + name);
        std::ofstream(path) << rows;
        return path;
    }
    TempDir dir_;
    const std::string white_ = dir_.file("shots/white.png");
    const std::string black_ = dir_.file("shots/black.png");
};

// A series that starts at 5 s keeps its times: the frames, the per-second rows, --levels,
// --at and the trace are all on the csv's clock, and the report says so.
TEST_F(Series, KeepsItsOwnClock) {
    const std::string s = series("late.csv", "seconds,image\n5,white.png\n6.5,black.png\n9,\n");
    std::ofstream(dir_.file("levels.csv")) << "0,255\n6,0\n";
    const nlohmann::json t = timelineJson({"--levels", dir_.file("levels.csv"), "--trace", dir_.file("t.json"), s});
    const nlohmann::json& summary = t[0]["summary"];
    EXPECT_EQ(summary["start_seconds"].get<double>(), 5.0);
    EXPECT_EQ(summary["duration_seconds"].get<double>(), 4.0);
    // White at 255 from 5 to 6, then the level is 0 (the black screen's self) to the end.
    EXPECT_EQ(summary["energy_full_scan"].get<double>(), 442.5 * 1 + 39 * 0.5 + 39 * 2.5);
    EXPECT_EQ(t[0]["frames"][0]["seconds"].get<double>(), 5.0);
    EXPECT_EQ(t[0]["frames"][1]["seconds"].get<double>(), 6.0);
    EXPECT_EQ(t[0]["frames"][1]["level"].get<int>(), 0);
    const nlohmann::json trace = nlohmann::json::parse(fileContents(dir_.file("t.json")));
    // The first counter's time, after the names of the process and thread.
    EXPECT_EQ(trace["traceEvents"][2]["ts"].get<double>(), 5e6);
    EXPECT_EQ(trace["traceEvents"].back()["ts"].get<double>(), 9e6);
    const Outcome table = run({"timeline", s});
    EXPECT_NE(table.out.find("times: the csv's own, from 5 s"), std::string::npos) << table.out;

    auto at = [&](const std::string& seconds) { return run({"--format", "json", "--at", seconds, s}); };
    EXPECT_EQ(nlohmann::json::parse(at("5.5").out)[0]["full_scan"].get<double>(), 442.5);
    EXPECT_EQ(nlohmann::json::parse(at("8.9").out)[0]["full_scan"].get<double>(), 39.0);
    EXPECT_EQ(at("4").err, "pixpower: " + s + ": starts at 5 s, after 4 s (its csv's own times are kept)\n");
    EXPECT_EQ(at("9").err, "pixpower: " + s + ": ends at 9 s; --at takes a time before its end, not 9 s\n");
}

// Rows that name one file are read once (the frames after the first take its figures),
// and the rows --every passes over are not read at all: a file they name may be gone.
TEST_F(Series, RowsAreReadOnceAndSkippedRowsNotAtAll) {
    std::string rows = "seconds,image\n";
    for (int i = 0; i < 1000; ++i) rows += std::to_string(i) + (i % 2 ? ",./white.png\n" : ",white.png\n");
    rows += "1000,\n";
    const nlohmann::json once = timelineJson({series("many.csv", rows)});
    EXPECT_EQ(once[0]["summary"]["frames_repeated"].get<int>(), 999);
    EXPECT_EQ(once[0]["summary"]["energy_full_scan"].get<double>(), 442.5 * 1000);

    const std::string skipped = series("skipped.csv", "seconds,image\n0,white.png\n1,gone.png\n2,black.png\n3,gone.png\n4,\n");
    const nlohmann::json every = timelineJson({"--every", "2", skipped});
    EXPECT_TRUE(every[0]["summary"]["complete"].get<bool>());
    EXPECT_EQ(every[0]["summary"]["frames_decoded"].get<int>(), 4);
    EXPECT_EQ(every[0]["summary"]["energy_full_scan"].get<double>(), 442.5 * 2 + 39 * 2);
}

// A row that names a FIFO or a device is refused at once instead of waiting for a writer;
// the first row's failure names the csv and the line.
TEST_F(Series, RowsNamingNoRegularFileAreRefused) {
    const std::string fifo = dir_.file("shots/pipe.png");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string first = series("first.csv", "seconds,image\n0,pipe.png\n1,\n");
    const Outcome r = run({"timeline", first});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "pixpower: " + first + ": line 2: " + fifo +
                         ": is not a regular file (a FIFO or a device); a file named inside another is read only when it is one\n");
    const std::string later = series("later.csv", "seconds,image\n0,white.png\n1,/dev/zero\n2,\n");
    const nlohmann::json t = timelineJson({later}, 1);
    EXPECT_FALSE(t[0]["summary"]["complete"].get<bool>());
    EXPECT_NE(t[0]["summary"]["stopped_because"].get<std::string>().find("line 3: /dev/zero: is not a regular file"),
              std::string::npos);
    const std::string missing = series("missing.csv", "seconds,image\n0,gone.png\n1,\n");
    EXPECT_EQ(run({"timeline", missing}).err,
              "pixpower: " + missing + ": line 2: " + dir_.file("shots/gone.png") + ": No such file or directory\n");
}

// A header in another case is still the header, and a series reached through a link reads
// its images beside the csv the link leads to.
TEST_F(Series, HeaderCaseAndLinks) {
    const std::string capitals = series("capitals.csv", "Seconds,Image\n0,white.png\n1,\n");
    EXPECT_EQ(timelineJson({capitals})[0]["summary"]["energy_full_scan"].get<double>(), 442.5);
    std::filesystem::create_directory(dir_.file("elsewhere"));
    std::filesystem::create_symlink("../shots/capitals.csv", dir_.file("elsewhere/link.csv"));
    EXPECT_EQ(timelineJson({dir_.file("elsewhere/link.csv")})[0]["summary"]["energy_full_scan"].get<double>(), 442.5);
}

// A csv or a recording through a pipe (as <(...) gives them) is read once: its first bytes
// tell which it is. A piped csv's rows are relative to the working folder.
TEST_F(Series, PipedSeriesAndRecordings) {
    const std::string fifo = dir_.file("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    auto through = [&](const std::string& bytes, const std::vector<std::string>& args) {
        std::thread writer([&] {
            const int fd = open(fifo.c_str(), O_WRONLY);
            for (size_t done = 0; fd >= 0 && done < bytes.size();) {
                const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
                if (n <= 0) break;
                done += static_cast<size_t>(n);
            }
            if (fd >= 0) close(fd);
        });
        std::vector<std::string> all = args;
        all.push_back(fifo);
        const Outcome r = run(all);
        writer.join();
        return r;
    };
    const Outcome series = through("seconds,image\n0," + white_ + "\n2,\n", {"timeline", "--format", "json"});
    ASSERT_EQ(series.status, 0) << series.err;
    EXPECT_EQ(nlohmann::json::parse(series.out)[0]["summary"]["energy_full_scan"].get<double>(), 442.5 * 2);
    const Outcome at = through("seconds,image\n0," + white_ + "\n2,\n", {"--format", "json", "--at", "1"});
    EXPECT_EQ(nlohmann::json::parse(at.out)[0]["full_scan"].get<double>(), 442.5);

    const std::string recording = dir_.file("white.mkv");
    {
        RecordingWriter writer;
        writer.open(recording, "ffv1", 64, 48, AVRational{1, 10});
        for (int i = 0; i < 10; ++i) writer.write(uniformScreen(64, 48, kWhite), i, 1);
        writer.finish();
    }
    // Nothing at all, through a pipe or in a file, is said to be nothing.
    const Outcome empty = through("", {"timeline"});
    EXPECT_EQ(empty.status, 1);
    EXPECT_EQ(empty.err, "pixpower: " + fifo + ": is empty: neither a screenshot series nor a recording\n");
    std::ofstream(dir_.file("empty.h264")).close();
    EXPECT_EQ(run({"timeline", dir_.file("empty.h264")}).err,
              "pixpower: " + dir_.file("empty.h264") + ": is empty: neither a screenshot series nor a recording\n");
    const Outcome piped = through(fileContents(recording), {"timeline", "--format", "json"});
    ASSERT_EQ(piped.status, 0) << piped.err;
    const nlohmann::json direct = timelineJson({recording});
    EXPECT_EQ(nlohmann::json::parse(piped.out)[0]["summary"]["energy_full_scan"], direct[0]["summary"]["energy_full_scan"]);
}

// The images a series or a readings file names are inputs too: no output replaces them.
TEST_F(Series, ImagesNamedInsideFilesAreInputs) {
    const std::string s = series("s2.csv", "seconds,image\n0,white.png\n1,\n");
    std::ofstream(dir_.file("shots/r.csv")) << "white,255,700\nblack,255,100\nred,255,300\ngreen,255,350\nblue,255,450\n"
                                            << "white.png,255,690\n";
    const std::string before = fileContents(white_);
    struct Case {
        std::vector<std::string> args;
        std::string flag;
    };
    const Case cases[] = {
        {{"timeline", "--plot", white_, s}, "--plot"},
        {{"--at", "0.5", "--show-samples", white_, s}, "--show-samples"},
        {{"calibrate", "fit", "--plot", white_, dir_.file("shots/r.csv")}, "--plot"},
        {{"calibrate", "fit", "--write", white_, dir_.file("shots/r.csv")}, "--write"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.flag);
        const Outcome r = run(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.flag + " " + white_ + " is the input "), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(fileContents(white_), before);
}

}  // namespace
}  // namespace pixpower
