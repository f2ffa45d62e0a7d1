// Training windows and the grey pictures they live in.
#pragma once

#include <cstdint>
#include <vector>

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

// The leaf that one tree of 2^depth leaves sends a window to: the same integer arithmetic as the detector's
// evaluator, so what the trainer fits is what detection reads.
inline int32_t treeLeaf(const int8_t* nodes, int32_t depth, const Sample& s) {
    const int32_t R = 256 * s.row, C = 256 * s.col;
    int32_t k = 1;
    for (int32_t level = 0; level < depth; ++level) {
        const int8_t* node = nodes + 4 * (k - 1);
        const uint8_t a = s.pixels[((R + node[0] * s.size) / 256) * s.stride + (C + node[1] * s.size) / 256];
        const uint8_t b = s.pixels[((R + node[2] * s.size) / 256) * s.stride + (C + node[3] * s.size) / 256];
        k = 2 * k + (b >= a ? 1 : 0);
    }
    return k - (1 << depth);
}

inline Sample sampleOf(const GreyImage& image, int32_t row, int32_t col, int32_t size) {
    return Sample{image.pixels.data(), image.rows, image.cols, image.cols, row, col, size};
}
