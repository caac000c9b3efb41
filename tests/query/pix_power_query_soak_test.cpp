// Queries from four threads on a fake framebuffer while the parameters keep changing:
// every estimate belongs to one of the two parameter sets, and afterwards the process
// holds exactly the descriptors, mappings and display handles it held before, with no
// more resident memory than noise. ZELOLUN_SOAK_QUERIES sets the count (10^6 by default).
#include <standin/log_capture.h>

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "model/pix_power_params.h"
#include "query/pix_power_query.h"
#include "tests/support/fake_devices.h"
#include "tests/support/nothing_held.h"

namespace zelolun {
namespace {

long queriesToRun() {
    const char* text = getenv("ZELOLUN_SOAK_QUERIES");
    return text != nullptr ? atol(text) : 1000000;
}

int mappingCount() {
    std::ifstream maps("/proc/self/maps");
    int count = 0;
    for (std::string line; std::getline(maps, line);) ++count;
    return count;
}

long residentKiB() {
    long pages = 0, resident = 0;
    FILE* f = fopen("/proc/self/statm", "r");
    if (f == nullptr) return -1;
    const int read = fscanf(f, "%ld %ld", &pages, &resident);
    fclose(f);
    return read == 2 ? resident * (sysconf(_SC_PAGESIZE) / 1024) : -1;
}

// Keeps the log stand-in quiet without keeping the lines: millions of them would be
// the only thing growing here.
class QuietLog {
public:
    QuietLog() { standin_log_set_stderr(0); }
    ~QuietLog() { standin_log_set_stderr(1); }
};

void setA() { setPixPowerParams(800, 39, 500, 40, 200, 220, 330); }
void setB() { setPixPowerParams(400, 11, 900, 10, 300, 350, 420); }

// `total` queries spread over four threads while a fifth keeps switching the parameters;
// returns how many estimates belonged to neither set.
long runQueries(long total, double estimateA, double estimateB) {
    const int kThreads = 4;
    std::atomic<long> strays{0};
    std::atomic<bool> done{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (long i = t; i < total; i += kThreads) {
                const double e = getPixPower();
                if (e != estimateA && e != estimateB) strays.fetch_add(1);
            }
        });
    }
    std::thread changer([&] {
        for (long i = 0; !done.load(); ++i) {
            (i % 2 == 0 ? setB : setA)();
            std::this_thread::sleep_for(std::chrono::microseconds(20));
        }
    });
    for (auto& t : threads) t.join();
    done.store(true);
    changer.join();
    return strays.load();
}

TEST(PixPowerQuerySoak, FourThreadsWithChangingParameters) {
    QuietLog quiet;
    testing::FakeDevices devices;
    devices.recordEvents = false;
    devices.setBacklight("255\n");
    std::vector<uint8_t> white(96 * 64 * 4, 0xff);
    devices.setFramebuffer(testing::screenInfo(96, 64), white);

    setB();
    const double estimateB = getPixPower();
    setA();
    const double estimateA = getPixPower();
    ASSERT_EQ(estimateA, 499.0);
    ASSERT_NE(estimateA, estimateB);

    // A first round with the same threads lets the C library set up what it keeps for
    // threads (stacks, allocation arenas); the baseline is taken after it.
    EXPECT_EQ(runQueries(20000, estimateA, estimateB), 0);
    const int descriptorsBefore = testing::openDescriptorCount();
    const int mappingsBefore = mappingCount();
    const long residentBefore = residentKiB();

    const long total = queriesToRun();
    EXPECT_EQ(runQueries(total, estimateA, estimateB), 0);

    testing::expectNothingHeld(devices);
    EXPECT_EQ(testing::openDescriptorCount(), descriptorsBefore);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    EXPECT_EQ(mappingCount(), mappingsBefore);
    // Under a user-mode emulator the resident size is the emulator's, which grows with
    // its own bookkeeping of the guest's threads and mappings (the same host binary grows
    // under qemu-x86_64 and not natively); there only the exact counts above hold.
    const long growth = residentKiB() - residentBefore;
    RecordProperty("resident_growth_kib", static_cast<int>(growth));
    if (getenv("ZELOLUN_EMULATOR") == nullptr) {
        EXPECT_LT(growth, 4 * 1024) << total << " queries";
    }
#else
    // The sanitizers map memory of their own as they go and hold freed memory back on
    // purpose; the seam's count above is exact all the same.
    (void)mappingsBefore;
    (void)residentBefore;
#endif
}

}  // namespace
}  // namespace zelolun
