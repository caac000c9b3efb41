#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "model/power_estimator.h"
#include "tools/pixpower/sampling/neighbour_search.h"
#include "tools/pixpower/sampling/sample_lattice.h"

namespace pixpower {
namespace {

struct Screen {
    uint32_t width, height;
};

std::string describe(const Screen& s, int32_t n) {
    return std::to_string(s.width) + "x" + std::to_string(s.height) + " n=" + std::to_string(n);
}

// The lattice's figures against the samples themselves: the columns and rows counted one
// by one, the spacing from the neighbour search. Phone screens over the counts a plan
// ranks, and screens that stress the edges: one pixel wide or high, narrow, tiny, and
// counts near the pixel count (the in-bounds pattern).
TEST(SampleLattice, AgreesWithTheSamplesOnEveryCountChecked) {
    struct Case {
        Screen screen;
        int32_t n;
        bool phone;
    };
    std::vector<Case> cases;
    for (const Screen s : {Screen{720, 1280}, Screen{1080, 2400}, Screen{1440, 3200}}) {
        for (int32_t n = 1; n <= 1200; n += n < 400 ? 1 : 7) cases.push_back({s, n, true});
        for (int32_t n = 1500; n <= 100000; n = n * 3 / 2 + 7) cases.push_back({s, n, true});
    }
    for (const Screen s : {Screen{1, 500}, Screen{500, 1}, Screen{7, 3}, Screen{37, 1000}, Screen{1000, 37},
                           Screen{100, 100}, Screen{2, 2}}) {
        const int32_t pixels = static_cast<int32_t>(s.width * s.height);
        for (int32_t n = 1; n <= pixels + 3; n += n < 200 || n > pixels - 5 ? 1 : 1 + n / 16) {
            cases.push_back({s, n, false});
        }
    }
    std::mt19937 random(7);
    for (int i = 0; i < 120; ++i) {
        const Screen s{static_cast<uint32_t>(1 + random() % 2000), static_cast<uint32_t>(1 + random() % 2000)};
        cases.push_back({s, static_cast<int32_t>(1 + random() % std::min(s.width * s.height, 20000u)), false});
    }
    for (const auto& [screen, n, phone] : cases) {
        const zelolun::SamplePattern p = zelolun::pixPowerSamplePattern(uint64_t{screen.width} * screen.height, n);
        std::set<uint32_t> columns, rows;
        for (uint32_t k = 0; k < p.count; ++k) {
            const uint64_t index = p.first + uint64_t{k} * p.step;
            columns.insert(static_cast<uint32_t>(index % screen.width));
            rows.insert(static_cast<uint32_t>(index / screen.width));
        }
        ASSERT_EQ(sampleColumns(screen.width, p), columns.size()) << describe(screen, n);
        ASSERT_EQ(sampleRows(screen.width, p), rows.size()) << describe(screen, n);
        const double searched = searchedMeanNearestNeighbour(screen.width, screen.height, p);
        const std::optional<double> lattice = latticeMeanNearestNeighbour(screen.width, screen.height, p);
        if (!lattice) {
            // Phone screens never need the search, or a plan over many counts would crawl.
            ASSERT_FALSE(phone) << describe(screen, n);
            continue;
        }
        if (std::isnan(searched)) {
            ASSERT_TRUE(std::isnan(*lattice)) << describe(screen, n);
        } else {
            ASSERT_NEAR(*lattice, searched, 1e-9 * searched) << describe(screen, n);
        }
    }
}

}  // namespace
}  // namespace pixpower
