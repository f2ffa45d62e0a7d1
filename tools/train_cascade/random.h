// Small deterministic random numbers: every draw derives from the seed and a stream key, so results
// do not depend on thread scheduling.
#pragma once

#include <cmath>
#include <cstdint>

// Scrambles 64-bit values and builds keyed random streams on top: streamKey folds several numbers
// into one seed, and Rng steps its state by a constant and mixes it for each draw.
inline uint64_t mixBits(uint64_t x) {
    x += 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

inline uint64_t streamKey(uint64_t a, uint64_t b, uint64_t c = 0) { return mixBits(mixBits(mixBits(a) ^ b) ^ c); }

struct Rng {
    uint64_t state;
    explicit Rng(uint64_t seed) : state(mixBits(seed)) {}
    uint64_t next() { return mixBits(state += 0x9e3779b97f4a7c15ull); }
    // Keeps the top 53 bits, as many as a double holds exactly, so the result is at least 0 and
    // below 1.
    double uniform() { return (next() >> 11) * (1.0 / 9007199254740992.0); }
    double uniform(double lo, double hi) { return lo + (hi - lo) * uniform(); }
    int32_t below(int32_t n) { return static_cast<int32_t>(uniform() * n); }
    double normal() {
        // The lower bound keeps the logarithm finite.
        const double u = uniform(1e-12, 1.0), v = uniform();
        return std::sqrt(-2.0 * std::log(u)) * std::cos(6.283185307179586 * v);
    }
};

inline uint64_t hashName(const char* s, size_t n) {
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < n; ++i)
        h = (h ^ static_cast<unsigned char>(s[i])) * 1099511628211ull;
    return h;
}
