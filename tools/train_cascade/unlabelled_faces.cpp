#include "unlabelled_faces.h"

#include <algorithm>
#include <cmath>

#include "detect/face_candidate.h"
#include "detect/face_search.h"
#include "detect/scan.h"
#include "picture_resize.h"

namespace {
// A detection on a face may be offset or sized unlike its box.
bool liesOn(const SquareBox& box, const SquareBox& face) {
    const bool centreInside =
        std::abs(box.cx - face.cx) < 0.5f * face.side && std::abs(box.cy - face.cy) < 0.5f * face.side;
    return centreInside || windowOverlap(box.cy, box.cx, box.side, face.cy, face.cx, face.side) > 0.2f;
}

bool covered(const SquareBox& box, const std::vector<SquareBox>& faces) {
    return std::any_of(faces.begin(), faces.end(), [&](const SquareBox& f) { return liesOn(box, f); });
}

// Merged detections in `image` scoring at least `minScore`, scaled by `back` into picture coordinates.
void detect(const FaceCascade* reference, const GreyImage& image, float back, float minScore,
            std::vector<SquareBox>& out) {
    std::vector<FaceCandidate> candidates(2048);
    // The smallest windows the scan runs, as at "Min Face Size" 0.
    const int32_t merged = findMergedFaces(candidates.data(), static_cast<int32_t>(candidates.size()), reference,
                                           image.pixels.data(), image.cols, image.rows, smallestFaceWindow);
    for (int32_t i = 0; i < merged; ++i)
        if (candidates[i].score >= minScore)
            // Candidates hold window centres on pixel corners; boxes use edge coordinates, the same points.
            out.push_back(SquareBox{candidates[i].col * back, candidates[i].row * back, candidates[i].size * back});
}
}  // namespace

std::vector<SquareBox> referenceDetections(const FaceCascade* reference, const GreyImage& picture, int32_t frameWidth,
                                           float minScore) {
    // The miner visits both sizes: small pictures grow to the frame and show faces too small to find
    // in the picture itself; large ones shrink and lose them.
    std::vector<SquareBox> detections;
    detect(reference, picture, 1.0f, minScore, detections);
    if (frameWidth > 0 && picture.cols != frameWidth) {
        const GreyImage frame = resizeToWidth(picture, frameWidth, false);
        detect(reference, frame, static_cast<float>(picture.cols) / static_cast<float>(frame.cols), minScore,
               detections);
    }
    return detections;
}

std::vector<SquareBox> unlabelledFaces(const std::vector<SquareBox>& detections, const std::vector<SquareBox>& labelled) {
    std::vector<SquareBox> found;
    for (const SquareBox& box : detections)
        if (!covered(box, labelled) && !covered(box, found))
            found.push_back(box);
    return found;
}

bool faceDetected(const SquareBox& face, const std::vector<SquareBox>& detections) {
    return std::any_of(detections.begin(), detections.end(),
                       [&](const SquareBox& box) { return liesOn(box, face); });
}
