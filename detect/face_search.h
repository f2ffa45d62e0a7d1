// How the detection parameters become a request's face search. Detection never scans windows
// smaller than smallestFaceWindow: that is the one floor, so a "Min Face Size" that asks for less
// (12 pixels at 0) is searched from 14.
#pragma once

#include <cstdint>

inline constexpr float smallestFaceWindow = 14.0f;

struct FaceSearch {
    float minFacePixels;   // smallest face window side asked for
    float scoreThreshold;  // smallest merged face score kept
};

// "Min Face Size" and "Sensitivity" (both 0..1) for a request `width` pixels wide: windows from
// 12 pixels plus a quarter of the width times "Min Face Size", scores from 9 down to 2.
inline FaceSearch faceSearch(float minFaceFraction, float sensitivity, int32_t width) {
    return {12.0f + 0.25f * minFaceFraction * static_cast<float>(width), 9.0f - 7.0f * sensitivity};
}

// The smallest window side the scan runs for a request's minFacePixels.
inline float scanMinimumWindow(float minFacePixels) {
    return minFacePixels > smallestFaceWindow ? minFacePixels : smallestFaceWindow;
}
