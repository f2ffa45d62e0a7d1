#include "unlabelled_faces.h"

#include <algorithm>
#include <cmath>

#include "detect/face_candidate.h"
#include "detect/scan.h"
#include "picture_resize.h"

std::vector<SquareBox> unlabelledFaces(const FaceCascade* reference, const GreyImage& picture,
                                       const std::vector<SquareBox>& labelled, int32_t frameWidth, float minScore) {
    const bool scaled = frameWidth > 0 && picture.cols > frameWidth;
    const GreyImage frame = scaled ? resizeToWidth(picture, frameWidth, false) : picture;
    const float back = static_cast<float>(picture.cols) / static_cast<float>(frame.cols);
    std::vector<FaceCandidate> candidates(2048);
    const int32_t n = scanForFaces(candidates.data(), static_cast<int32_t>(candidates.size()), reference,
                                   frame.pixels.data(), frame.rows, frame.cols, frame.cols, 1.1f, 0.1f, 14.0f,
                                   static_cast<float>(std::min(frame.rows, frame.cols)));
    const int32_t merged = clusterCandidates(candidates.data(), n);
    std::vector<SquareBox> found;
    for (int32_t i = 0; i < merged; ++i) {
        const FaceCandidate& c = candidates[i];
        if (c.score < minScore)
            continue;
        // Candidates hold window centres on pixel corners; boxes use edge coordinates, the same points.
        const SquareBox box{c.col * back, c.row * back, c.size * back};
        // A detection on a labelled face may be offset or sized unlike its label.
        const bool known = std::any_of(labelled.begin(), labelled.end(), [&](const SquareBox& f) {
            const bool centreInside = std::abs(box.cx - f.cx) < 0.5f * f.side && std::abs(box.cy - f.cy) < 0.5f * f.side;
            return centreInside || windowOverlap(box.cy, box.cx, box.side, f.cy, f.cx, f.side) > 0.2f;
        });
        if (!known)
            found.push_back(box);
    }
    return found;
}
