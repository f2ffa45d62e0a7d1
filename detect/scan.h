// Multiscale scan of a grey image with a pixel-comparison cascade, and the clustering of the
// accepted windows into merged faces. Pure functions over caller-owned buffers; nothing allocates.
#pragma once

#include <cstdint>

#include "detect/face_candidate.h"

struct FaceCascade;

// Most candidates that grouping can take: its label array lives on the stack.
constexpr int32_t maxGroupedCandidates = 4096;

// Slides square windows of side minSize, minSize * scaleFactor, ... up to maxSize over the image
// (step strideFactor * side, at least one pixel) and writes each accepted window into `candidates`
// in scan order: size, then row, then column. Windows accepted once `capacity` is reached are
// dropped. Returns the number written. scaleFactor must be above 1.
int32_t scanForFaces(FaceCandidate* candidates, int32_t capacity, const FaceCascade* cascade,
                     const uint8_t* pixels, int32_t rows, int32_t cols, int32_t stride, float scaleFactor,
                     float strideFactor, float minSize, float maxSize);

// The same scan window by window through evaluateWindow: the reference the fast scan must match.
int32_t scanForFacesReference(FaceCandidate* candidates, int32_t capacity, const FaceCascade* cascade,
                              const uint8_t* pixels, int32_t rows, int32_t cols, int32_t stride,
                              float scaleFactor, float strideFactor, float minSize, float maxSize);

// Intersection over union of two squares given by centre and side.
float windowOverlap(float row1, float col1, float size1, float row2, float col2, float size2);

// Numbers the groups of candidates joined by an overlap above 0.3, transitively, in the order of
// each group's lowest-index member. labels[i] receives 1 ... groups. Returns the group count.
// n is at most maxGroupedCandidates. Only pairs near each other in position and size are compared,
// so thousands of candidates cost little more than their sort.
int32_t labelOverlapGroups(int32_t* labels, const FaceCandidate* candidates, int32_t n);

// The same groups found by comparing every pair: the reference the fast grouping must match, and
// its fallback where candidates lie outside the bounds it relies on.
int32_t labelOverlapGroupsReference(int32_t* labels, const FaceCandidate* candidates, int32_t n);

// Merges each overlap group into one candidate (mean position and size, summed score), written
// over the front of `candidates` in group order. Only the first maxGroupedCandidates take part.
// Returns the number of merged candidates.
int32_t clusterCandidates(FaceCandidate* candidates, int32_t n);

// Window sizes of the face scan grow by this factor; windows step by this share of their side.
inline constexpr float faceScaleStep = 1.1f, faceStrideFactor = 0.1f;

// The face scan every caller shares (the worker, and the tools that measure and train for it): sizes
// faceScaleStep apart, a stride of faceStrideFactor of the side, from scanMinimumWindow(minFacePixels) up to the smaller
// side of the w x h grey picture (row stride w). Returns the accepted windows, like scanForFaces.
int32_t scanFaceWindows(FaceCandidate* candidates, int32_t capacity, const FaceCascade* cascade,
                        const uint8_t* grey, int32_t w, int32_t h, float minFacePixels);

// scanFaceWindows, then clusterCandidates: the merged faces, each with its summed score, written over
// the front of `candidates`. Returns their number.
int32_t findMergedFaces(FaceCandidate* candidates, int32_t capacity, const FaceCascade* cascade,
                        const uint8_t* grey, int32_t w, int32_t h, float minFacePixels);
