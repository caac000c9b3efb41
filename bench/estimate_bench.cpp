// `pixpower estimate` as a user runs it, on one 1440 × 3200 screenshot: alone, with 4000
// one-pixel regions spread over the screen, and with 100 full-screen ones (--regions), as
// whole runs side by side. Prints one "estimateRun/figure/screen nanoseconds" line per
// figure, the median of the runs.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bench_timing.h"
#include "bench/whole_run.h"
#include "tools/pixpower/calibration/app_screen.h"
#include "tools/pixpower/plot/png_writer.h"

namespace {

constexpr uint32_t kWidth = 1440, kHeight = 3200;

void writeRegions(const std::string& path, int count, bool fullScreen) {
    std::ofstream out(path);
    out << "name,x,y,width,height\n";
    for (int i = 0; i < count; ++i) {
        if (fullScreen) {
            out << "all" << i << ",0,0," << kWidth << "," << kHeight << "\n";
        } else {
            // Spread down and across the screen, as a layout's small views are.
            out << "dot" << i << "," << (uint32_t(i) * 37) % kWidth << "," << (uint32_t(i) * 53) % kHeight << ",1,1\n";
        }
    }
    if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace

int main(int argc, char** argv) {
    // estimate_bench [RUNS]: 7 runs by default.
    const int runs = argc > 1 ? std::atoi(argv[1]) : 7;
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("estimate-bench-" + std::to_string(getpid()));
    int status = 0;
    try {
        std::filesystem::create_directories(dir);
        const std::string screen = (dir / "screen.png").string(), small = (dir / "small.csv").string(),
                          full = (dir / "full.csv").string();
        pixpower::writePng(screen, pixpower::appScreen(kWidth, kHeight, pixpower::lightAppTheme()));
        writeRegions(small, 4000, false);
        writeRegions(full, 100, true);
        std::vector<double> alone, smallRegions, fullRegions;
        bool ran = true;
        // Interleaved, so that a slow spell of the machine falls on all of them alike.
        for (int i = 0; i < runs && ran; ++i) {
            alone.push_back(bench::timed([&] { ran = ran && bench::wholeRun({PIXPOWER_BINARY, screen}); }));
            smallRegions.push_back(bench::timed([&] { ran = ran && bench::wholeRun({PIXPOWER_BINARY, "--regions", small, screen}); }));
            fullRegions.push_back(bench::timed([&] { ran = ran && bench::wholeRun({PIXPOWER_BINARY, "--regions", full, screen}); }));
        }
        if (!ran) throw std::runtime_error("pixpower estimate failed");
        const std::string where = std::to_string(kWidth) + "x" + std::to_string(kHeight);
        printf("estimateRun/alone/%s %.1f\n", where.c_str(), bench::median(alone));
        printf("estimateRun/regions4000of1x1/%s %.1f\n", where.c_str(), bench::median(smallRegions));
        printf("estimateRun/regions100fullScreen/%s %.1f\n", where.c_str(), bench::median(fullRegions));
    } catch (const std::exception& e) {
        fprintf(stderr, "estimate_bench: %s\n", e.what());
        status = 1;
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return status;
}
