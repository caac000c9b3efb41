/*
 * Hands tasks from the caller to a fixed set of workers through a bounded queue. mutex_ guards the
 * queue, the running count, the stop flag and the first failure; submit waits on roomFree_, the
 * workers on taskReady_ and finish on idle_. Tasks run without the lock, and what one throws is
 * stored for submit or finish to rethrow.
 */
#include "tools/pixpower/estimate/estimate_pool.h"

#include "tools/pixpower/base/removal_on_signal.h"

#include <sched.h>

#include <algorithm>

namespace pixpower {

EstimatePool::EstimatePool(unsigned workers) : capacity_(2 * std::max(1u, workers)) {
    // The workers never take SIGINT, SIGTERM or SIGHUP: the program's own thread does.
    const SignalsHeld held;
    // A new thread inherits its creator's signal mask, so the hold must be in place before this
    // loop.
    for (unsigned i = 0; i < std::max(1u, workers); ++i) threads_.emplace_back([this] { work(); });
}

EstimatePool::~EstimatePool() { stop(); }

void EstimatePool::rethrowFailure() {
    if (failure_) std::rethrow_exception(failure_);
}

void EstimatePool::submit(Task task) {
    std::unique_lock<std::mutex> lock(mutex_);
    roomFree_.wait(lock, [this] { return failure_ || tasks_.size() < capacity_; });
    rethrowFailure();
    tasks_.push_back(std::move(task));
    taskReady_.notify_one();
}

void EstimatePool::finish() {
    std::unique_lock<std::mutex> lock(mutex_);
    // An empty queue is not enough, since a worker removes its task before running it.
    idle_.wait(lock, [this] { return failure_ || (tasks_.empty() && running_ == 0); });
    rethrowFailure();
}

void EstimatePool::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        tasks_.clear();
    }
    taskReady_.notify_all();
    // Joined without the lock, which the workers need in order to finish.
    for (std::thread& t : threads_) t.join();
    threads_.clear();
}

void EstimatePool::work() {
    for (;;) {
        Task task;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            taskReady_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
            if (tasks_.empty()) return;
            task = std::move(tasks_.front());
            tasks_.pop_front();
            ++running_;
        }
        roomFree_.notify_one();
        std::exception_ptr thrown;
        try {
            task();
        } catch (...) {
            thrown = std::current_exception();
        }
        task = nullptr;  // what the task holds (a frame) goes back before the next one
        {
            std::lock_guard<std::mutex> lock(mutex_);
            --running_;
            if (thrown && !failure_) {
                failure_ = thrown;
                tasks_.clear();
            }
        }
        // Every waiting submit must wake to rethrow the failure, not just one.
        if (thrown) roomFree_.notify_all();
        idle_.notify_all();
    }
}

unsigned usableCores() {
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    int cores = 0;
    if (sched_getaffinity(0, sizeof(cpus), &cpus) == 0) cores = CPU_COUNT(&cpus);
    if (cores <= 0) cores = static_cast<int>(std::thread::hardware_concurrency());
    return static_cast<unsigned>(std::max(1, cores));
}

unsigned workersBesideDecoder() { return std::max(1u, usableCores() - 1); }

}  // namespace pixpower
