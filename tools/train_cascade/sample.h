// Training windows and the grey pictures they live in.
#pragma once

#include <cstdint>
#include <vector>

#include "detect/cascade_bytes.h"

struct GreyImage {
    int32_t rows = 0, cols = 0;
    std::vector<uint8_t> pixels;  // rows x cols, row-major, top row first
};

// One square window, addressed exactly as the detector addresses it: centre (row, col), side size.
struct Sample {
    const uint8_t* pixels;
    int32_t rows, cols, stride;
    int32_t row, col, size;
};

// The leaf that one tree of 2^depth leaves sends a window to: the detector's own walk, so what the
// trainer fits is what detection reads.
inline int32_t treeLeaf(const int8_t* nodes, int32_t depth, const Sample& s) {
    return treeLeaf(nodes, depth, 256 * s.row, 256 * s.col, s.size, s.pixels, s.stride);
}

inline Sample sampleOf(const GreyImage& image, int32_t row, int32_t col, int32_t size) {
    return Sample{image.pixels.data(), image.rows, image.cols, image.cols, row, col, size};
}
