// A cascade of pixel-comparison trees, read in place from its little-endian byte layout
// (detect/cascade_bytes.h).
#pragma once

#include <cstddef>
#include <cstdint>

struct FaceCascade;  // opaque: only ever addressed as bytes

// Runs the cascade on the square window of side `size` centred at (row, col). Returns +1 for a
// face (score = sum minus the last threshold, always > 0) and -1 when the window is rejected
// (score = running sum at the rejecting tree) or does not fit (score untouched).
int evaluateWindow(const FaceCascade* cascade, float* score, int32_t row, int32_t col, int32_t size,
                   const uint8_t* pixels, int32_t rows, int32_t cols, int32_t stride);

// Whether `bytes` bytes hold exactly a header and the trees it announces, with a depth the
// evaluator's heap numbering can address.
bool cascadeLayoutValid(const FaceCascade* cascade, size_t bytes);

// The cascade compiled into the library: depth 6, 468 trees, 239,632 bytes (checked when building).
const FaceCascade* builtInFaceCascade();
size_t builtInFaceCascadeSize();

// Header fields, for tools and tests.
int32_t cascadeTreeDepth(const FaceCascade* cascade);
int32_t cascadeTreeCount(const FaceCascade* cascade);
// The bytes the header announces: the header and its trees.
size_t cascadeSize(const FaceCascade* cascade);
