// How many cores this process may run on: its CPU affinity (taskset, a batch system's slot), not
// the machine's count.
#pragma once

#include <sched.h>

#include <thread>

inline unsigned usableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return static_cast<unsigned>(CPU_COUNT(&set));
    const unsigned all = std::thread::hardware_concurrency();
    return all > 0 ? all : 1;
}
