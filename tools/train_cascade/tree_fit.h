// Fits one regression tree of pixel-comparison tests to weighted +1/-1 targets.
#pragma once

#include <cstdint>
#include <vector>

#include "cascade_bytes.h"
#include "sample.h"

struct TreeFitOptions {
    int32_t depth = 6;
    int32_t testsPerNode = 1024;  // random pixel pairs tried at every node; the best one is kept
    uint64_t seed = 1;
    int threads = 2;
};

// Each node keeps the random test that minimises the weighted squared error of its two children;
// a leaf outputs the weighted mean target of its samples (0 for an empty leaf), so leaves lie in -1..1.
// `members` lists the samples to fit; weight and target are indexed by sample.
FittedTree fitTree(const std::vector<Sample>& samples, const std::vector<int32_t>& members,
                   const std::vector<double>& weight, const std::vector<float>& target,
                   const TreeFitOptions& options);
