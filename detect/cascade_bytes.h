// A cascade read in place: its little-endian fields, its layout, the fit test of a window and the
// walk of its trees. evaluateWindow runs windows through these and the fast scan reads the same
// layout, fit test, leaves and thresholds (its own walks are tested against evaluateWindow); the
// trainer and the tools write and read cascades through the same layout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// The byte layout, little-endian: a header of
//   int32 version, int8[4] window extent, int32 tree depth d, int32 tree count n,
// then n trees of 2^(d+3) bytes: (2^d - 1) node tests of four int8 (rowA, colA, rowB, colB),
// 2^d float leaves, one float rejection threshold.
inline constexpr size_t cascadeHeaderBytes = 16;
inline constexpr size_t cascadeVersionAt = 0, cascadeExtentAt = 4, cascadeDepthAt = 8, cascadeCountAt = 12;
inline constexpr int32_t cascadeVersion = 3;

constexpr size_t cascadeTreeBytes(int32_t depth) { return size_t{1} << (depth + 3); }
constexpr size_t cascadeNodeBytes(int32_t depth) { return 4 * ((size_t{1} << depth) - 1); }
constexpr size_t cascadeBytes(int32_t depth, size_t trees) {
    return cascadeHeaderBytes + cascadeTreeBytes(depth) * trees;
}

inline int32_t readCascadeInt(const unsigned char* p) {
    int32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline float readCascadeFloat(const unsigned char* p) {
    float v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Where the trees lie.
struct CascadeLayout {
    const unsigned char* trees;
    int32_t depth;
    int32_t treeCount;
    int32_t nodesPerTree;
    int32_t leafCount;
    size_t treeBytes;
};

inline CascadeLayout cascadeLayout(const void* cascade) {
    const auto* bytes = static_cast<const unsigned char*>(cascade);
    CascadeLayout layout;
    layout.trees = bytes + cascadeHeaderBytes;
    layout.depth = readCascadeInt(bytes + cascadeDepthAt);
    layout.treeCount = readCascadeInt(bytes + cascadeCountAt);
    layout.leafCount = 1 << layout.depth;
    layout.nodesPerTree = layout.leafCount - 1;
    layout.treeBytes = cascadeTreeBytes(layout.depth);
    return layout;
}

inline float treeLeafOutput(const CascadeLayout& layout, const unsigned char* tree, int32_t leaf) {
    return readCascadeFloat(tree + 4 * layout.nodesPerTree + 4 * leaf);
}

inline float treeThreshold(const CascadeLayout& layout, const unsigned char* tree) {
    return readCascadeFloat(tree + 4 * layout.nodesPerTree + 4 * layout.leafCount);
}

// Whether the window of side `size` centred at (R, C) / 256 lies in a rows x cols image: a window
// that fits cannot sample outside it.
inline bool windowFits(int32_t R, int32_t C, int32_t size, int32_t rows, int32_t cols) {
    const int32_t h = 128 * size;
    return !((R + h) / 256 >= rows || R - h < -255 || (C + h) / 256 >= cols || C - h < -255);
}

// The leaf (0 .. 2^depth - 1) that one tree sends the window centred at (R, C) / 256 to. Node k's
// children are 2k (B darker than A) and 2k + 1; every division truncates toward zero.
inline int32_t treeLeaf(const int8_t* nodes, int32_t depth, int32_t R, int32_t C, int32_t size,
                        const uint8_t* pixels, int32_t stride) {
    int32_t k = 1;
    for (int32_t level = 0; level < depth; ++level) {
        const int8_t* node = nodes + 4 * (k - 1);
        const uint8_t a = pixels[((R + node[0] * size) / 256) * stride + (C + node[1] * size) / 256];
        const uint8_t b = pixels[((R + node[2] * size) / 256) * stride + (C + node[3] * size) / 256];
        k = 2 * k + (b >= a ? 1 : 0);
    }
    return k - (1 << depth);
}

// Runs trees [firstTree, treeCount) on a fitting window, continuing `sum`. Returns whether the
// window passes them all; on a rejection `sum` is the running sum at the rejecting tree, and
// `lastThreshold` is the threshold of the last tree run.
inline bool runTrees(const CascadeLayout& layout, int32_t firstTree, float& sum, float& lastThreshold, int32_t R,
                     int32_t C, int32_t size, const uint8_t* pixels, int32_t stride) {
    const unsigned char* tree = layout.trees + firstTree * layout.treeBytes;
    for (int32_t t = firstTree; t < layout.treeCount; ++t, tree += layout.treeBytes) {
        const int32_t leaf = treeLeaf(reinterpret_cast<const int8_t*>(tree), layout.depth, R, C, size, pixels, stride);
        sum += treeLeafOutput(layout, tree, leaf);
        lastThreshold = treeThreshold(layout, tree);
        if (sum <= lastThreshold)
            return false;
    }
    return true;
}
