/*
 * Reads the driver's size limits and tests a host viewport against them.
 */
#include "render/gl_limits.h"

#include <algorithm>
#include <climits>

GLLimits queryGLLimits() {
    GLLimits limits;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &limits.maxTextureSize);
    GLint viewport[2] = {0, 0};
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    limits.maxViewportWidth = viewport[0];
    limits.maxViewportHeight = viewport[1];
    return limits;
}

bool viewportDrawable(const FFGLViewportStruct& v, const GLLimits& limits) {
    // The smaller limit rules on each axis. Clamping at 0 first keeps a negative value from
    // turning into a huge unsigned one.
    const auto widest = static_cast<uint32_t>(std::max(0, std::min(limits.maxViewportWidth, limits.maxTextureSize)));
    const auto tallest = static_cast<uint32_t>(std::max(0, std::min(limits.maxViewportHeight, limits.maxTextureSize)));
    return v.x <= INT_MAX && v.y <= INT_MAX && v.width <= widest && v.height <= tallest;
}
