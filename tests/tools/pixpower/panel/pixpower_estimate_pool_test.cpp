#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/first_cpus.h"
#include "tools/pixpower/base/failure.h"
#include "tools/pixpower/estimate/estimate_pool.h"
#include "tools/pixpower/panel/panel_row_cache.h"

namespace pixpower {
namespace {

TEST(EstimatePool, RunsEveryTaskBeforeFinishReturns) {
    for (unsigned workers : {1u, 3u, 8u}) {
        SCOPED_TRACE(workers);
        std::atomic<int> ran{0};
        EstimatePool pool(workers);
        EXPECT_EQ(pool.workers(), workers);
        for (int i = 0; i < 500; ++i) pool.submit([&ran] { ran.fetch_add(1); });
        pool.finish();
        EXPECT_EQ(ran.load(), 500);
        // The pool takes more after finishing.
        pool.submit([&ran] { ran.fetch_add(1); });
        pool.finish();
        EXPECT_EQ(ran.load(), 501);
    }
}

// The first failure stops the pool: what still waits is dropped, the producer learns of it
// at its next submit (so it stops decoding), and finish() says it again.
TEST(EstimatePool, FirstFailureStopsTheProducerAndIsCarriedToIt) {
    struct Case {
        const char* name;
        std::function<void()> fail;
        std::string message;
    };
    const Case cases[] = {
        {"failure", [] { throw Failure("frame 3: cannot convert its pixels to RGBA"); },
         "frame 3: cannot convert its pixels to RGBA"},
        {"other exception", [] { throw std::runtime_error("bad state"); }, "bad state"},
        {"out of memory", [] { throw std::bad_alloc(); }, std::bad_alloc().what()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<int> ran{0};
        EstimatePool pool(2);
        int submitted = 0;
        std::string caught;
        try {
            pool.submit(c.fail);
            // Without the failure this would queue a million tasks; it must stop early.
            for (; submitted < 1000000; ++submitted) pool.submit([&ran] { ran.fetch_add(1); });
        } catch (const std::exception& e) {
            caught = e.what();
        }
        EXPECT_EQ(caught, c.message);
        EXPECT_LT(submitted, 1000000);
        EXPECT_LE(ran.load(), submitted);
        try {
            pool.finish();
            ADD_FAILURE() << "finish() did not carry the failure";
        } catch (const std::exception& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

// A failure while tasks still wait, with the producer already at finish(): it returns the
// failure instead of waiting for tasks that will never run.
TEST(EstimatePool, FinishReturnsTheFailureOfAWaitingPool) {
    EstimatePool pool(1);
    std::atomic<bool> release{false};
    pool.submit([&release] {
        while (!release.load()) std::this_thread::yield();
        throw Failure("late");
    });
    pool.submit([] {});
    release = true;
    EXPECT_THROW(pool.finish(), Failure);
}

// As many workers as the process may use cores, less the decoder's: its affinity, not the
// machine's core count; the image commands take every usable core.
TEST(EstimatePool, WorkersFollowTheCpuAffinity) {
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof(all), &all), 0);
    const int available = CPU_COUNT(&all);
    EXPECT_EQ(workersBesideDecoder(), static_cast<unsigned>(std::max(1, available - 1)));
    for (int allowed : {1, 2, 3}) {
        if (allowed > available) break;
        SCOPED_TRACE(allowed);
        unsigned seen = 0, usable = 0;
        // On a thread of its own, so that the test's own affinity stays as it was.
        std::thread([&] {
            const cpu_set_t some = firstCpus(all, allowed);
            if (sched_setaffinity(0, sizeof(some), &some) == 0) {
                seen = workersBesideDecoder();
                usable = usableCores();
            }
        }).join();
        EXPECT_EQ(seen, static_cast<unsigned>(std::max(1, allowed - 1)));
        // The image commands decode one image a usable core.
        EXPECT_EQ(usable, static_cast<unsigned>(allowed));
    }
}

// The panel's row cache shared by the pool's workers: rows found and stored at once from
// many threads, the cache starting again when full, and a row only ever given the sums of
// a row of the very same bytes (rows whose bytes differ in one place, or in length, never
// take each other's).
TEST(PanelRowCache, SharedByWorkersGivesOnlyWhatWasStoredForTheSameBytes) {
    PanelRowCache cache(64);
    auto rowBytes = [](int i) {
        std::string bytes(100 + i % 3, 'a');
        bytes[size_t(i) % bytes.size()] = static_cast<char>('b' + i % 7);
        return bytes + std::to_string(i % 200);
    };
    auto sumsOf = [&](const std::string& bytes) {
        return std::vector<double>{double(bytes.size()), double(std::hash<std::string>()(bytes) % 1000)};
    };
    std::atomic<int> wrong{0}, found{0};
    EstimatePool pool(8);
    for (int task = 0; task < 64; ++task) {
        pool.submit([&, task] {
            std::vector<double> sums;
            // Each row asked for twice running, so that the second finds it wherever the
            // workers run (one after another on one core, side by side on many) unless
            // the cache started again in between.
            for (int i = 0; i < 2000; ++i) {
                const std::string bytes = rowBytes((task * 31 + i / 2) % 400);
                // In two pieces, as a row's planes are given.
                const size_t cut = bytes.size() / 3;
                const std::vector<PanelRowCache::Piece> pieces = {{bytes.data(), cut}, {bytes.data() + cut, bytes.size() - cut}};
                const PanelRowCache::Row row = PanelRowCache::rowOf(pieces);
                if (cache.find(row, &sums)) {
                    found.fetch_add(1);
                    if (sums != sumsOf(bytes)) wrong.fetch_add(1);
                } else {
                    cache.store(row, sumsOf(bytes));
                }
            }
        });
    }
    pool.finish();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_GT(found.load(), 0);
    std::vector<double> sums;
    const std::string never = "never stored";
    const std::vector<PanelRowCache::Piece> neverPieces = {{never.data(), never.size()}};
    EXPECT_FALSE(cache.find(PanelRowCache::rowOf(neverPieces), &sums));
}

}  // namespace
}  // namespace pixpower
