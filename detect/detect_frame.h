// One detection request, start to finish: grey conversion, face scan, score filter, bodies.
#pragma once

#include <cstdint>
#include <vector>

#include "detect/detection.h"

struct FaceCandidate;
struct FaceCascade;

// Writes one row of w RGBA8 pixels as w grey bytes and returns the number of pixels whose alpha is
// above 200.
int64_t convertRowToGrey(const uint8_t* rgba, int32_t w, uint8_t* grey);

// Writes the top-down grey image of w x h RGBA8 pixels stored bottom row first into `grey`
// (w x h bytes) and returns the number of pixels whose alpha is above 200.
int64_t convertToGrey(const uint8_t* rgbaBottomUp, int32_t w, int32_t h, uint8_t* grey);

// A matte is usable when it is neither (nearly) empty nor (nearly) full.
bool matteUsable(int64_t opaqueCount, int32_t w, int32_t h);

// Finds faces (merged windows scoring at least `scoreThreshold`), head boxes and bodies in w x h
// RGBA8 pixels stored bottom row first; w and h are at least 16. Faces come first, in cluster
// order, then heads, then bodies. `candidateBuffer` holds `capacity` candidates of scratch space
// owned by the calling thread.
std::vector<Detection> detectFrame(const FaceCascade* cascade, const uint8_t* rgbaBottomUp, int32_t w, int32_t h,
                                   float minFacePixels, float scoreThreshold, FaceCandidate* candidateBuffer,
                                   int32_t capacity);
