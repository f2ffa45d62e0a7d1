// What a finished cascade finds in a training photograph, set against its labels. Whole photographs
// are labelled by hand, and people in the background often go unlabelled; mined as negatives, those
// faces teach the late stages to reject real faces. Labelled faces it misses are the hard ones.
#pragma once

#include <cstdint>
#include <vector>

#include "annotated_photos.h"
#include "sample.h"

struct FaceCascade;

// Merged detections of `reference` scoring at least `minScore` in `picture`, at its own size and
// scaled to `frameWidth` columns as a host's frame shows it: boxes in the picture's own coordinates.
std::vector<SquareBox> referenceDetections(const FaceCascade* reference, const GreyImage& picture, int32_t frameWidth,
                                           float minScore);

// The detections no box of `labelled` covers (nor an earlier detection), for the miner to keep away from.
std::vector<SquareBox> unlabelledFaces(const std::vector<SquareBox>& detections, const std::vector<SquareBox>& labelled);

// Whether some detection lies on `face`.
bool faceDetected(const SquareBox& face, const std::vector<SquareBox>& detections);
