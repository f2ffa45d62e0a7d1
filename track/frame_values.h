// Values derived afresh in every frame and shared by the passes.
#pragma once

#include <GL/glew.h>

#include <cstdint>

struct InputTexture {
    GLuint handle = 0;
    float maxU = 1.0f, maxV = 1.0f;  // part of the texture that holds the picture
    uint32_t width = 0, height = 0;
};

struct FrameValues {
    InputTexture input;
    float W = 1.0f, H = 1.0f;  // composition size in pixels
    float s = 1.0f;            // resolution scale, never below 1
    float R = 1.0f;            // censor radius in pixels
};
