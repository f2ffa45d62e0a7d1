// Builds a cascade in the detector's byte layout (detect/cascade_bytes.h), window extent -127..127.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct FaceCascade;

// Threshold of a tree that does not end a stage: low enough never to reject in practice.
constexpr float kNoRejection = -15.0f;

struct FittedTree {
    std::vector<int8_t> nodes;  // (2^depth - 1) x 4 offset bytes
    std::vector<float> leaves;  // 2^depth outputs
};

std::vector<uint8_t> emptyCascade(int32_t depth);
void appendTree(std::vector<uint8_t>& cascade, const FittedTree& tree, float threshold);
void setTreeThreshold(std::vector<uint8_t>& cascade, int32_t tree, float threshold);
float treeThreshold(const std::vector<uint8_t>& cascade, int32_t tree);
const int8_t* treeNodes(const std::vector<uint8_t>& cascade, int32_t tree);
const float* treeLeaves(const std::vector<uint8_t>& cascade, int32_t tree);  // may be unaligned: read with memcpy
float treeLeafValue(const std::vector<uint8_t>& cascade, int32_t tree, int32_t leaf);
// Multiplies every leaf and threshold by factor: decisions stay the same, scores scale.
void scaleCascade(std::vector<uint8_t>& cascade, float factor);
// Keeps the first `trees` trees.
void truncateCascade(std::vector<uint8_t>& cascade, int32_t trees);

inline const FaceCascade* asCascade(const std::vector<uint8_t>& cascade) {
    return reinterpret_cast<const FaceCascade*>(cascade.data());
}

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes);
bool readFile(const std::string& path, std::vector<uint8_t>& bytes);
