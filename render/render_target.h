// A 2-D colour texture with a framebuffer whose colour attachment 0 is that texture.
#pragma once

#include "platform/gl.h"

struct RenderTarget {
    GLuint framebuffer = 0;
    GLuint texture = 0;
    GLint width = 0;
    GLint height = 0;
    GLenum format = GL_RGBA8;

    // Makes the target exist at exactly this size and format; free when nothing changed.
    bool ensure(GLint width, GLint height, GLenum format);
    void release();
};
