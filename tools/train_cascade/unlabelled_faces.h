// Faces an annotation missed. Whole photographs are labelled by hand, and people in the background
// often go unlabelled; mined as negatives, those faces teach the late stages to reject real faces.
#pragma once

#include <cstdint>
#include <vector>

#include "annotated_photos.h"
#include "sample.h"

struct FaceCascade;

// Merged detections of `reference` scoring at least `minScore` in `picture`, at its own size and
// scaled to `frameWidth` columns as a host's frame shows it, that no box of `labelled` covers (nor
// an earlier detection): boxes in the picture's own coordinates, for the miner to keep away from.
std::vector<SquareBox> unlabelledFaces(const FaceCascade* reference, const GreyImage& picture,
                                       const std::vector<SquareBox>& labelled, int32_t frameWidth, float minScore);
