/*
 * Gives typed access to a cascade that stays a plain block of bytes. Header fields are read at
 * fixed offsets on each call, and evaluation builds a layout from them before walking the trees.
 * Nothing here checks the layout during evaluation, so a caller must validate foreign bytes first.
 */
#include "detect/face_cascade.h"

#include "detect/cascade_bytes.h"

extern "C" {
extern const unsigned char sentinexFaceCascade[];
extern const size_t sentinexFaceCascadeSize;
}

namespace {
const unsigned char* bytes(const FaceCascade* cascade) { return reinterpret_cast<const unsigned char*>(cascade); }

}  // namespace

int32_t cascadeTreeDepth(const FaceCascade* cascade) { return readCascadeInt(bytes(cascade) + cascadeDepthAt); }
int32_t cascadeTreeCount(const FaceCascade* cascade) { return readCascadeInt(bytes(cascade) + cascadeCountAt); }

size_t cascadeSize(const FaceCascade* cascade) {
    return cascadeBytes(cascadeTreeDepth(cascade), static_cast<size_t>(cascadeTreeCount(cascade)));
}

bool cascadeLayoutValid(const FaceCascade* cascade, size_t bytes) {
    if (bytes < cascadeHeaderBytes)
        return false;
    // The header must be known to be present before these reads, and the depth bounded before
    // cascadeSize shifts by it.
    const int32_t depth = cascadeTreeDepth(cascade), count = cascadeTreeCount(cascade);
    if (depth < 1 || depth > 16 || count < 0)
        return false;
    // At depth 6 a tree takes 512 bytes, so 468 trees need 16 + 468 * 512 = 239,632.
    return bytes == cascadeSize(cascade);
}

const FaceCascade* builtInFaceCascade() { return reinterpret_cast<const FaceCascade*>(sentinexFaceCascade); }
size_t builtInFaceCascadeSize() { return sentinexFaceCascadeSize; }

int evaluateWindow(const FaceCascade* cascade, float* score, int32_t row, int32_t col, int32_t size,
                   const uint8_t* pixels, int32_t rows, int32_t cols, int32_t stride) {
    const int32_t R = 256 * row, C = 256 * col;
    if (!windowFits(R, C, size, rows, cols))
        return -1;
    float sum = 0.0f, threshold = 0.0f;
    const bool passed = runTrees(cascadeLayout(cascade), 0, sum, threshold, R, C, size, pixels, stride);
    *score = passed ? sum - threshold : sum;
    return passed ? 1 : -1;
}
