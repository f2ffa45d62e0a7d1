// Matches detections to annotated faces.
#pragma once

#include <vector>

#include "eval_set.h"

float boxOverlap(const LabelBox& a, const LabelBox& b);

// A detection finds a face when their intersection over union is at least 0.4, or when the
// detection's centre lies inside the face and its side is 0.6 to 1.6 times the face's.
bool detectionFindsFace(const LabelBox& detection, const LabelBox& face);

struct MatchResult {
    std::vector<int> faceFoundBy;          // per face: index of the detection that found it, or -1
    std::vector<bool> detectionMatched;    // per detection: found some face
};

// Greedy, strongest detection first: each face is found by at most one detection and each detection
// finds at most one face. Extra detections on an already found face count as false positives.
MatchResult matchDetections(const std::vector<LabelBox>& detections, const std::vector<float>& scores,
                            const std::vector<LabelBox>& faces);
