// Hard cuts between shots, found from a small signature of every frame, so that the first pass over a
// clip keeps no frames and no track or box crosses a cut.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

struct FrameSignature {
    std::array<uint8_t, 256> bytes{};
};

// `rgba` as for findFaces: width x height RGBA8 pixels, top row first, rows packed.
FrameSignature frameSignature(const uint8_t* rgba, int32_t width, int32_t height);

// How different two frames look, allowing for a pan and for changes of exposure: near 0 for the
// same picture, near 1 for unrelated ones.
float signatureDistance(const FrameSignature& a, const FrameSignature& b);

// A cut: the step between two frames is at least cutDistance, no frame of the last crossBack before
// it looks like one of the first crossAhead from it on (a flash or something passing the lens comes
// back), and the step is baselineFactor times the median step of the baselineReach frames around it
// (a shaking shot changes a lot at every frame).
inline constexpr float cutDistance = 0.5f;
inline constexpr int32_t crossBack = 3, crossAhead = 3, baselineReach = 6;
inline constexpr float baselineFactor = 2.0f;
// The frames before and after a frame that decide whether a cut lies before it: findCuts over a
// stretch decides its frames this far inside the stretch as over the whole clip.
inline constexpr int32_t cutReachBefore = baselineReach + 1 > crossBack ? baselineReach + 1 : crossBack;
inline constexpr int32_t cutReachAfter = baselineReach > crossAhead - 1 ? baselineReach : crossAhead - 1;

// cutBefore[i] is true when frame i starts a new shot; cutBefore[0] is false.
std::vector<bool> findCuts(const std::vector<FrameSignature>& signatures);
