// What the driver of the current context can take. A texture or viewport beyond these leaves a GL
// error (or is clamped silently), so the effect checks against them before it draws.
#pragma once

#include "ffgl/ffgl_abi.h"
#include "platform/gl.h"

struct GLLimits {
    GLint maxTextureSize = 0;
    GLint maxViewportWidth = 0, maxViewportHeight = 0;
};

GLLimits queryGLLimits();

// Whether the host's viewport can be drawn as it is: its corner within int range and its sides
// within the driver's viewport and texture limits (every target of the effect is a texture).
bool viewportDrawable(const FFGLViewportStruct& viewport, const GLLimits& limits);
