#include "detect/face_cascade.h"

#include "detect/cascade_bytes.h"

extern "C" {
extern const unsigned char sentinexFaceCascade[];
extern const size_t sentinexFaceCascadeSize;
}

namespace {
const unsigned char* bytes(const FaceCascade* cascade) { return reinterpret_cast<const unsigned char*>(cascade); }

}  // namespace

int32_t cascadeTreeDepth(const FaceCascade* cascade) { return readCascadeInt(bytes(cascade) + 8); }
int32_t cascadeTreeCount(const FaceCascade* cascade) { return readCascadeInt(bytes(cascade) + 12); }

bool cascadeLayoutValid(const FaceCascade* cascade, size_t bytes) {
    if (bytes < 16)
        return false;
    const int32_t depth = cascadeTreeDepth(cascade), count = cascadeTreeCount(cascade);
    if (depth < 1 || depth > 16 || count < 0)
        return false;
    return bytes == 16 + (size_t{1} << (depth + 3)) * static_cast<size_t>(count);
}

const FaceCascade* builtInFaceCascade() { return reinterpret_cast<const FaceCascade*>(sentinexFaceCascade); }
size_t builtInFaceCascadeSize() { return sentinexFaceCascadeSize; }

int evaluateWindow(const FaceCascade* cascade, float* score, int32_t row, int32_t col, int32_t size,
                   const uint8_t* pixels, int32_t rows, int32_t cols, int32_t stride) {
    const int32_t depth = cascadeTreeDepth(cascade);
    const int32_t treeCount = cascadeTreeCount(cascade);
    const int32_t R = 256 * row, C = 256 * col, h = 128 * size;
    if ((R + h) / 256 >= rows || R - h < -255 || (C + h) / 256 >= cols || C - h < -255)
        return -1;

    const int32_t leafCount = 1 << depth;
    const size_t treeBytes = size_t{1} << (depth + 3);
    const unsigned char* tree = bytes(cascade) + 16;
    *score = 0.0f;
    float sum = 0.0f;
    float threshold = 0.0f;
    for (int32_t t = 0; t < treeCount; ++t, tree += treeBytes) {
        const auto* nodes = reinterpret_cast<const int8_t*>(tree);
        int32_t k = 1;
        for (int32_t level = 0; level < depth; ++level) {
            const int8_t* node = nodes + 4 * (k - 1);
            const uint8_t a = pixels[((R + node[0] * size) / 256) * stride + (C + node[1] * size) / 256];
            const uint8_t b = pixels[((R + node[2] * size) / 256) * stride + (C + node[3] * size) / 256];
            k = 2 * k + (b >= a ? 1 : 0);
        }
        const unsigned char* leaves = tree + 4 * (leafCount - 1);
        sum += readCascadeFloat(leaves + 4 * (k - leafCount));
        *score = sum;
        threshold = readCascadeFloat(leaves + 4 * leafCount);
        if (sum <= threshold)
            return -1;
    }
    *score = sum - threshold;
    return 1;
}
