#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "tests/support/first_cpus.h"
#include "tools/pixpower/base/failure.h"
#include "tools/pixpower/estimate/estimate_pool.h"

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

}  // namespace
}  // namespace pixpower
