// One detection request, start to finish: grey conversion, face scan, score filter, bodies.
#pragma once

#include <cstdint>
#include <vector>

#include "detect/detection.h"

struct FaceCandidate;

// `rgbaBottomUp` holds w x h RGBA8 pixels, bottom row first (as read back from GL).
// `candidateBuffer` holds `capacity` candidates of scratch space owned by the calling thread.
std::vector<Detection> detectFrame(const uint8_t* rgbaBottomUp, int32_t w, int32_t h, float minFaceSize,
                                   float scoreThreshold, FaceCandidate* candidateBuffer, int32_t capacity);
