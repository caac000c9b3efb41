#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace pixpower {

// Runs tasks on worker threads while the caller produces the next ones (a decoder, say);
// at most twice as many tasks as workers wait, so memory stays bounded. The workers run at
// the caller's own priority: nothing here needs a privilege, and so no user's run can be
// starved by a priority it could not raise again.
//
// The first task that throws stops the pool: the tasks still waiting are dropped, and the
// exception is thrown again from the next submit() or from finish(), on the caller's
// thread, so the caller stops producing at once.
class EstimatePool {
public:
    using Task = std::function<void()>;

    explicit EstimatePool(unsigned workers);
    ~EstimatePool();  // drops what still waits and joins the workers
    EstimatePool(const EstimatePool&) = delete;
    EstimatePool& operator=(const EstimatePool&) = delete;

    // Queues `task`, waiting while the queue is full.
    void submit(Task task);
    // Waits until every queued task has run.
    void finish();

    unsigned workers() const { return static_cast<unsigned>(threads_.size()); }

private:
    void work();
    void stop();
    void rethrowFailure();  // with mutex_ held

    size_t capacity_;
    std::mutex mutex_;
    std::condition_variable taskReady_, roomFree_, idle_;
    std::deque<Task> tasks_;
    size_t running_ = 0;
    bool stopping_ = false;
    std::exception_ptr failure_;
    std::vector<std::thread> threads_;
};

// The cores this process may run on: its CPU affinity (taskset, a container's cpuset), not
// the machine's count; at least one.
unsigned usableCores();

// The workers for a process that also decodes: one fewer than its usable cores, and at
// least one.
unsigned workersBesideDecoder();

}  // namespace pixpower
