// Hand-made cascades for the detection tests, laid out in the cascade byte format.
#pragma once

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "detect/detection.h"
#include "detect/face_cascade.h"

namespace testcascade {

struct Node {
    int8_t rowA, colA, rowB, colB;
};

struct Tree {
    std::vector<Node> nodes;    // 2^depth - 1 tests in heap order
    std::vector<float> leaves;  // 2^depth outputs
    float threshold;
};

inline void appendBytes(std::vector<uint8_t>& bytes, const void* data, size_t count) {
    const auto* p = static_cast<const uint8_t*>(data);
    bytes.insert(bytes.end(), p, p + count);
}

inline std::vector<uint8_t> build(int32_t depth, const std::vector<Tree>& trees) {
    std::vector<uint8_t> bytes;
    const int32_t version = 3;
    const int8_t extent[4] = {-127, 127, -127, 127};
    const int32_t count = static_cast<int32_t>(trees.size());
    appendBytes(bytes, &version, 4);
    appendBytes(bytes, extent, 4);
    appendBytes(bytes, &depth, 4);
    appendBytes(bytes, &count, 4);
    for (const Tree& tree : trees) {
        appendBytes(bytes, tree.nodes.data(), tree.nodes.size() * sizeof(Node));
        appendBytes(bytes, tree.leaves.data(), tree.leaves.size() * sizeof(float));
        appendBytes(bytes, &tree.threshold, 4);
    }
    return bytes;
}

inline const FaceCascade* view(const std::vector<uint8_t>& bytes) {
    return reinterpret_cast<const FaceCascade*>(bytes.data());
}

// No trees: every window that fits is accepted with score 0.
inline std::vector<uint8_t> acceptAll() { return build(1, {}); }

// One tree whose every leaf is -1 against a threshold of 0.
inline std::vector<uint8_t> rejectAll() { return build(1, {Tree{{Node{0, 0, 0, 0}}, {-1.0f, -1.0f}, 0.0f}}); }

// Random node offsets over the whole byte range and leaves drifting upwards, with thresholds that
// let a fair share of windows run deep into the cascade.
inline std::vector<uint8_t> random(std::mt19937& rng, int32_t depth, int32_t treeCount) {
    std::uniform_int_distribution<int> offset(-128, 127);
    std::uniform_real_distribution<float> leaf(-0.6f, 1.0f);
    std::uniform_real_distribution<float> slack(0.3f, 1.5f);
    std::vector<Tree> trees(treeCount);
    float expectedSum = 0.0f;
    for (int32_t t = 0; t < treeCount; ++t) {
        Tree& tree = trees[t];
        for (int32_t j = 0; j < (1 << depth) - 1; ++j)
            tree.nodes.push_back(Node{static_cast<int8_t>(offset(rng)), static_cast<int8_t>(offset(rng)),
                                      static_cast<int8_t>(offset(rng)), static_cast<int8_t>(offset(rng))});
        float leafSum = 0.0f;
        for (int32_t j = 0; j < (1 << depth); ++j) {
            tree.leaves.push_back(leaf(rng));
            leafSum += tree.leaves.back();
        }
        expectedSum += leafSum / static_cast<float>(1 << depth);
        tree.threshold = expectedSum - slack(rng);
    }
    return build(depth, trees);
}

}  // namespace testcascade

// A detection's box and kind, to float precision.
inline void expectBox(const Detection& d, float x, float y, float w, float h, DetectionKind kind) {
    EXPECT_NEAR(d.x, x, 1e-6f);
    EXPECT_NEAR(d.y, y, 1e-6f);
    EXPECT_NEAR(d.w, w, 1e-6f);
    EXPECT_NEAR(d.h, h, 1e-6f);
    EXPECT_EQ(d.kind, kind);
}
