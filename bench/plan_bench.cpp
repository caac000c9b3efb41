// What plan costs: ranking every count from 1 to 100,000 by its spread on 1440 × 3200;
// the same for counts 1 to 4,000 by the lattice and by searching the samples themselves
// (the figure the lattice replaced); and plan --target over a hundred 1440 × 3200
// screens, every count from 1 to 4,000 measured on every screen. Prints one
// "name nanoseconds" line per figure, the median of the runs.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_timing.h"
#include "tools/pixpower/cli/cli.h"
#include "tools/pixpower/plot/png_writer.h"
#include "tools/pixpower/calibration/app_screen.h"
#include "tools/pixpower/sampling/neighbour_search.h"
#include "tools/pixpower/sampling/pattern_coverage.h"

namespace {

constexpr uint32_t kWidth = 1440, kHeight = 3200;

// Keeps the optimizer from dropping the work.
volatile double sink;

void rankByLattice(int32_t last) {
    double total = 0;
    for (int32_t n = 1; n <= last; ++n) total += pixpower::describePattern(kWidth, kHeight, n, true).spacing;
    sink = total;
}

void rankBySearch(int32_t last) {
    double total = 0;
    for (int32_t n = 1; n <= last; ++n) {
        const zelolun::SamplePattern p = zelolun::pixPowerSamplePattern(uint64_t{kWidth} * kHeight, n);
        total += pixpower::searchedMeanNearestNeighbour(kWidth, kHeight, p);
    }
    sink = total;
}

}  // namespace

int main(int argc, char** argv) {
    // plan_bench [SCREENS [RUNS]]: 100 screens and 3 runs by default.
    const int screens = argc > 1 ? std::atoi(argv[1]) : 100;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("plan-bench-" + std::to_string(getpid()));
    int status = 0;
    try {
        std::filesystem::create_directories(dir);
        std::vector<std::string> args = {"plan", "--size", "1440x3200", "--target", "2", "--folds",
                                         std::to_string(std::min(5, screens))};
        for (int i = 0; i < screens; ++i) {
            args.push_back((dir / ("screen-" + std::to_string(i) + ".png")).string());
            const pixpower::AppTheme theme = i % 2 ? pixpower::darkAppTheme() : pixpower::lightAppTheme();
            pixpower::writePng(args.back(), pixpower::appScreen(kWidth, kHeight, theme, 37u * static_cast<uint32_t>(i)));
        }
        std::vector<double> rank, lattice, search, target;
        for (int i = 0; i < runs; ++i) {
            rank.push_back(bench::timed([] { rankByLattice(100000); }));
            lattice.push_back(bench::timed([] { rankByLattice(4000); }));
            search.push_back(bench::timed([] { rankBySearch(4000); }));
            target.push_back(bench::timed([&] {
                std::ostringstream out, err;
                if (pixpower::runPixpower(args, pixpower::Console{out, err, false}) == 2) throw std::runtime_error(err.str());
            }));
        }
        printf("plan/rank/1440x3200_counts1to100000 %.1f\n", bench::median(rank));
        printf("plan/rankByLattice/1440x3200_counts1to4000 %.1f\n", bench::median(lattice));
        printf("plan/rankBySearch/1440x3200_counts1to4000 %.1f\n", bench::median(search));
        printf("plan/target/1440x3200_%dscreens_counts1to4000 %.1f\n", screens, bench::median(target));
    } catch (const std::exception& e) {
        fprintf(stderr, "plan_bench: %s\n", e.what());
        status = 1;
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return status;
}
