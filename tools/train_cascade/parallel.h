// Runs task(i) for i in [0, count) on a few threads; tasks must write disjoint results.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

template <typename Task>
void parallelFor(int64_t count, int threads, const Task& task) {
    const int workers = static_cast<int>(std::max<int64_t>(1, std::min<int64_t>(threads, count)));
    if (workers <= 1) {
        for (int64_t i = 0; i < count; ++i)
            task(i);
        return;
    }
    std::atomic<int64_t> next{0};
    auto loop = [&] {
        for (int64_t i = next++; i < count; i = next++)
            task(i);
    };
    std::vector<std::thread> pool;
    for (int w = 1; w < workers; ++w)
        pool.emplace_back(loop);
    loop();
    for (auto& t : pool)
        t.join();
}
