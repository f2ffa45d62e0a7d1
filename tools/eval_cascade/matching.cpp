/*
 * Pairs detected boxes with annotated face boxes, one to one. matchDetections takes the detections
 * from the highest score down, asks detectionFindsFace which unclaimed faces qualify, and gives
 * the detection the one with the largest boxOverlap.
 */
#include "matching.h"

#include <algorithm>
#include <numeric>

float boxOverlap(const LabelBox& a, const LabelBox& b) {
    const float w = std::min(a.x + a.w, b.x + b.w) - std::max(a.x, b.x);
    const float h = std::min(a.y + a.h, b.y + b.h) - std::max(a.y, b.y);
    if (w <= 0 || h <= 0)
        return 0.0f;
    return w * h / (a.w * a.h + b.w * b.h - w * h);
}

bool detectionFindsFace(const LabelBox& d, const LabelBox& f) {
    if (boxOverlap(d, f) >= 0.4f)
        return true;
    // Catches boxes that share a centre but differ in size: a detection of side 62 centred in a
    // face of side 100 overlaps by just 0.38, yet passes with a ratio of 0.62.
    const float cx = d.x + d.w * 0.5f, cy = d.y + d.h * 0.5f, ratio = d.w / f.w;
    return cx >= f.x && cx <= f.x + f.w && cy >= f.y && cy <= f.y + f.h && ratio >= 0.6f && ratio <= 1.6f;
}

MatchResult matchDetections(const std::vector<LabelBox>& detections, const std::vector<float>& scores,
                            const std::vector<LabelBox>& faces) {
    MatchResult result{std::vector<int>(faces.size(), -1), std::vector<bool>(detections.size(), false)};
    std::vector<size_t> order(detections.size());
    std::iota(order.begin(), order.end(), 0);
    // Equal scores keep their input order, so ties resolve the same way on each run. scores needs
    // an entry for every detection.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return scores[a] > scores[b]; });
    for (size_t d : order) {
        int best = -1;
        float bestOverlap = -1;
        for (size_t f = 0; f < faces.size(); ++f)
            if (result.faceFoundBy[f] < 0 && detectionFindsFace(detections[d], faces[f])) {
                const float o = boxOverlap(detections[d], faces[f]);
                if (o > bestOverlap) {
                    bestOverlap = o;
                    best = static_cast<int>(f);
                }
            }
        if (best >= 0) {
            result.faceFoundBy[best] = static_cast<int>(d);
            result.detectionMatched[d] = true;
        }
    }
    return result;
}
