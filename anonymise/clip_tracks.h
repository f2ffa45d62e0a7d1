// Faces tracked over a whole clip, with the future as well as the past: what each frame must cover.
#pragma once

#include <cstdint>
#include <vector>

#include "anonymise/face_finding.h"

struct CoverBox {
    int32_t track;     // the same number in every frame of one track
    float x, y, w, h;  // frame pixels, top-left corner, y down: the area to cover
    bool detected;     // found in this frame, or filled in from the track
};

struct ClipTracking {
    double maxGapSeconds = 0.5;  // longest run of frames without a detection that a track bridges
};

// facesPerFrame[i] and frameTimes[i] (seconds) for every frame i of the clip, in order; cutBefore from
// findCuts. Returns the boxes of every frame, one list per frame.
std::vector<std::vector<CoverBox>> trackClip(const std::vector<std::vector<FaceBox>>& facesPerFrame,
                                             const std::vector<double>& frameTimes,
                                             const std::vector<bool>& cutBefore, int32_t width, int32_t height,
                                             const ClipTracking& tracking);
