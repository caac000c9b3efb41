#pragma once

// Wall-clock timing for the benchmarks that time whole runs of the tool's own code.
#include <algorithm>
#include <chrono>
#include <vector>

namespace bench {

// Nanoseconds that `work` takes.
template <typename Work>
double timed(Work work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
}

// The middle run, which one slow spell of the machine does not move.
inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace bench
