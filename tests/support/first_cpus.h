#pragma once

#include <sched.h>

// The first `count` CPUs of `all` (fewer where it has fewer): the set to narrow a test
// thread's affinity to, so that what it runs sees that many usable cores.
inline cpu_set_t firstCpus(const cpu_set_t& all, int count) {
    cpu_set_t some;
    CPU_ZERO(&some);
    int taken = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE && taken < count; ++cpu) {
        if (CPU_ISSET(cpu, &all)) {
            CPU_SET(cpu, &some);
            ++taken;
        }
    }
    return some;
}
