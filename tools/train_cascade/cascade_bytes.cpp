/*
 * Edits a cascade as one flat byte vector: a header with version, extent, depth and tree count,
 * then equally sized trees of node bytes, leaves and one threshold. emptyCascade writes the header
 * and appendTree adds trees behind it. The accessors find a tree through treeOffset and
 * leafOffset, which read the depth from the header, so the header must exist first and tree
 * numbers must lie below the stored count. Numbers go in through memcpy, as their offsets need not
 * be aligned.
 */
#include "cascade_bytes.h"

#include <cstdio>
#include <cstring>

#include "detect/cascade_bytes.h"
#include "detect/face_cascade.h"

namespace {
void putInt(uint8_t* p, int32_t v) { std::memcpy(p, &v, 4); }

// The size of a cascade with `tree` trees is also the offset where tree number `tree`, counted
// from 0, begins.
size_t treeOffset(const std::vector<uint8_t>& cascade, int32_t tree) {
    return cascadeBytes(cascadeTreeDepth(asCascade(cascade)), static_cast<size_t>(tree));
}

size_t leafOffset(const std::vector<uint8_t>& cascade, int32_t tree) {
    return treeOffset(cascade, tree) + cascadeNodeBytes(cascadeTreeDepth(asCascade(cascade)));
}
}  // namespace

std::vector<uint8_t> emptyCascade(int32_t depth) {
    std::vector<uint8_t> bytes(cascadeHeaderBytes);
    putInt(bytes.data() + cascadeVersionAt, cascadeVersion);
    const int8_t extent[4] = {-127, 127, -127, 127};
    std::memcpy(bytes.data() + cascadeExtentAt, extent, 4);
    putInt(bytes.data() + cascadeDepthAt, depth);
    putInt(bytes.data() + cascadeCountAt, 0);
    return bytes;
}

void appendTree(std::vector<uint8_t>& cascade, const FittedTree& tree, float threshold) {
    const int32_t count = cascadeTreeCount(asCascade(cascade));
    const size_t at = cascade.size();
    // Node and leaf counts must fit the header's depth, since later offsets assume equal trees. At
    // depth 2 a tree takes 12 node bytes, 16 leaf bytes and 4 for its threshold, 32 in all.
    cascade.resize(at + tree.nodes.size() + 4 * tree.leaves.size() + 4);
    std::memcpy(cascade.data() + at, tree.nodes.data(), tree.nodes.size());
    std::memcpy(cascade.data() + at + tree.nodes.size(), tree.leaves.data(), 4 * tree.leaves.size());
    std::memcpy(cascade.data() + at + tree.nodes.size() + 4 * tree.leaves.size(), &threshold, 4);
    putInt(cascade.data() + cascadeCountAt, count + 1);
}

void setTreeThreshold(std::vector<uint8_t>& cascade, int32_t tree, float threshold) {
    const int32_t depth = cascadeTreeDepth(asCascade(cascade));
    std::memcpy(cascade.data() + leafOffset(cascade, tree) + 4 * (size_t{1} << depth), &threshold, 4);
}

float treeThreshold(const std::vector<uint8_t>& cascade, int32_t tree) {
    const int32_t depth = cascadeTreeDepth(asCascade(cascade));
    float v;
    std::memcpy(&v, cascade.data() + leafOffset(cascade, tree) + 4 * (size_t{1} << depth), 4);
    return v;
}

const int8_t* treeNodes(const std::vector<uint8_t>& cascade, int32_t tree) {
    return reinterpret_cast<const int8_t*>(cascade.data() + treeOffset(cascade, tree));
}

const float* treeLeaves(const std::vector<uint8_t>& cascade, int32_t tree) {
    return reinterpret_cast<const float*>(cascade.data() + leafOffset(cascade, tree));
}

float treeLeafValue(const std::vector<uint8_t>& cascade, int32_t tree, int32_t leaf) {
    float v;
    std::memcpy(&v, cascade.data() + leafOffset(cascade, tree) + 4 * static_cast<size_t>(leaf), 4);
    return v;
}

void scaleCascade(std::vector<uint8_t>& cascade, float factor) {
    const int32_t depth = cascadeTreeDepth(asCascade(cascade));
    const int32_t count = cascadeTreeCount(asCascade(cascade));
    for (int32_t t = 0; t < count; ++t) {
        uint8_t* p = cascade.data() + leafOffset(cascade, t);
        for (int32_t i = 0; i <= (1 << depth); ++i) {
            float v;
            std::memcpy(&v, p + 4 * i, 4);
            // Slot 2^depth is the threshold. There kNoRejection stays as it is, so the tree still
            // counts as one that ends no stage; a leaf that happens to hold -15 is scaled.
            if (i < (1 << depth) || v != kNoRejection)
                v *= factor;
            std::memcpy(p + 4 * i, &v, 4);
        }
    }
}

void truncateCascade(std::vector<uint8_t>& cascade, int32_t trees) {
    // `trees` must not exceed the stored count, or resize would append zero bytes as trees.
    cascade.resize(treeOffset(cascade, trees));
    putInt(cascade.data() + cascadeCountAt, trees);
}

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    const std::string temp = path + ".tmp";
    FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose flushes buffered bytes, so a full disk may show up only here. `path` keeps its old
    // content until the rename.
    if (std::fclose(f) != 0 || !ok)
        return false;
    return std::rename(temp.c_str(), path.c_str()) == 0;
}

bool readFile(const std::string& path, std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    std::fseek(f, 0, SEEK_END);
    const long n = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
    bytes.resize(n > 0 ? static_cast<size_t>(n) : 0);
    const bool ok = std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size();
    std::fclose(f);
    return ok;
}
