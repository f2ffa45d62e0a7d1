// The ground truth of a clip, as the generator writes it beside the video and the scorer reads it:
// the shot of every frame and every labelled face near the frame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "camera_clip.h"

struct ClipTruth {
    std::string name;
    int32_t width = 0, height = 0;
    double fps = 30.0;
    std::vector<int32_t> shotOfFrame;
    std::vector<std::vector<FrameFace>> faces;  // per frame
    int32_t frames() const { return static_cast<int32_t>(shotOfFrame.size()); }
};

ClipTruth truthOf(const ClipPlan& plan, const std::vector<LabelledPicture>& pictures);

// A tab-separated file: a header line with the clip's name, frame count, rate and size, a line with
// the first frame of every shot after the first, then frame, face, cx, cy, side, roll per face.
bool writeTruth(const std::string& path, const ClipTruth& truth, std::string& error);
bool readTruth(const std::string& path, ClipTruth& truth, std::string& error);
