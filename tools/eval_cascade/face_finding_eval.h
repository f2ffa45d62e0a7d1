// The anonymiser's face finding measured on an annotated set, beside the live effect's default search.
#pragma once

#include <string>
#include <vector>

#include "anonymise/face_finding.h"
#include "eval_set.h"

struct FaceFindingEval {
    std::vector<float> thresholds;  // merged score thresholds to report, ascending
    FaceFinding finding;  // the anonymiser's settings (minFacePixels, the turned scans); its threshold is the lowest above
    int threads = 1;
};

// Prints recall (faces of at least 40 px, and of 20-40 px), the share of faces whose centre a box
// covers, false positives per picture and per face-free picture, and the time per picture, for the
// live default, the anonymiser upright and the anonymiser with its turned scans.
void evaluateFaceFinding(const std::string& setDir, const std::vector<AnnotatedPicture>& pictures,
                         const FaceFindingEval& eval);
