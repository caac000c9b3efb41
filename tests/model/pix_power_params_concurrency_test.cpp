// Writers alternate two parameter sets while readers estimate: every reader must see one
// whole set, never a mix of the two.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "model/pix_power_params.h"
#include "model/power_estimator.h"
#include "tests/support/guarded_pixels.h"
#include "tests/support/log_capture.h"
#include "tests/support/params_expectations.h"

namespace zelolun {
namespace {

// One argument list for setPixPowerParams; apply passes the fields in the order the braces below
// fill them.
struct Measurements {
    int32_t samples;
    double self, white, black, red, green, blue;
    void apply() const { setPixPowerParams(samples, self, white, black, red, green, blue); }
};

TEST(PixPowerParamsConcurrency, ReadersSeeOneWholeSet) {
    testing::LogCapture quiet;
    const Measurements a = {800, 39, 500, 40, 200, 220, 330};
    const Measurements b = {400, 11, 900, 10, 300, 350, 420};

    testing::GuardedPixels screen(720, 1280, 4);
    // Unequal, non-zero channels let r, g, b and mix all weigh on the estimate.
    screen.fill(testing::Rgb(200, 100, 50).bytes);
    a.apply();
    const PixPowerParams paramsA = currentPixPowerParams();
    const double estimateA = estimatePixPower(screen.image(), 255, paramsA);
    b.apply();
    const PixPowerParams paramsB = currentPixPowerParams();
    const double estimateB = estimatePixPower(screen.image(), 255, paramsB);
    // Both baselines are taken before any thread starts; if they were equal, the estimate could
    // not tell the sets apart.
    ASSERT_NE(estimateA, estimateB);

    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < 2; ++w) {
        threads.emplace_back([&, w] {
            // The offset w starts the writers on different sets: at i = 0, writer 0 applies a and
            // writer 1 applies b.
            for (int i = 0; i < 2000; ++i) ((i + w) % 2 == 0 ? a : b).apply();
        });
    }
    for (int r = 0; r < 4; ++r) {
        threads.emplace_back([&] {
            while (!stop.load()) {
                const PixPowerParams p = currentPixPowerParams();
                const double e = estimatePixPower(screen.image(), 255, p);
                // Exact equality works because the same record and pixels repeat the same
                // arithmetic.
                const bool whole = (testing::sameRecord(p, paramsA) && e == estimateA) ||
                                   (testing::sameRecord(p, paramsB) && e == estimateB);
                if (!whole) torn.fetch_add(1);
            }
        });
    }
    // The writers sit at indices 0 and 1. They finish before stop is set, so readers keep checking
    // for as long as writes go on.
    threads[0].join();
    threads[1].join();
    stop.store(true);
    for (size_t i = 2; i < threads.size(); ++i) threads[i].join();
    EXPECT_EQ(torn.load(), 0);
}

}  // namespace
}  // namespace zelolun
