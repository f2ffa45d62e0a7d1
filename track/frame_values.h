// Values derived afresh in every frame and shared by the passes.
#pragma once

#include "platform/gl.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

struct InputTexture {
    GLuint handle = 0;
    float maxU = 1.0f, maxV = 1.0f;  // part of the texture that holds the picture
    uint32_t width = 0, height = 0;
};

struct FrameValues {
    InputTexture input;
    float width = 1.0f, height = 1.0f;  // composition size in pixels
    float scale = 1.0f;                 // resolutionScale: pixel sizes are authored for 1080 lines
    float censorRadius = 1.0f;          // blur radius in pixels (censorRadius)
};

// Pixel sizes are authored for 1080 output lines; smaller outputs keep them as they are.
inline float resolutionScale(float H) { return std::max(H / 1080.0f, 1.0f); }

inline float censorRadius(float censorAmount, float W, float H) {
    return 0.06f * std::pow(censorAmount, 1.5f) * std::max(W, H) + 1.0f;
}
