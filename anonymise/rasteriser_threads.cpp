/*
 * Keeps a non-empty LP_NUM_THREADS from the environment and otherwise fills in the core count,
 * raised to at least 1.
 */
#include "anonymise/rasteriser_threads.h"

#include <algorithm>
#include <cstdlib>

std::string rasteriserThreadsValue(const char* userValue, unsigned cores) {
    return userValue && *userValue ? userValue : std::to_string(std::max(1u, cores));
}

void applyRasteriserThreads(unsigned cores) {
    setenv("LP_NUM_THREADS", rasteriserThreadsValue(std::getenv("LP_NUM_THREADS"), cores).c_str(), 1);
}
