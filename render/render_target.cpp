/*
 * Keeps a texture and its framebuffer matched to a requested size and format. A call to ensure
 * finds the target as asked, remakes it cleared to transparent black, or fails with both names at
 * 0, so callers have to check the result. There is no destructor: release must be called while the
 * GL context is current.
 */
#include "render/render_target.h"

#include "render/gl_limits.h"

bool RenderTarget::ensure(GLint w, GLint h, GLenum f) {
    if (w < 1)
        w = 1;
    if (h < 1)
        h = 1;
    // An unchanged target keeps its pixels, and the bindings and viewport stay as they were.
    // Clamping comes first, so asking for 0 x 0 matches an existing 1 x 1 target.
    if (framebuffer != 0 && w == width && h == height && f == format)
        return true;
    // Beyond the driver's largest texture the target cannot exist; asking would leave a GL error.
    const GLint largest = queryGLLimits().maxTextureSize;
    if (w > largest || h > largest) {
        release();
        return false;
    }

    if (framebuffer)
        glDeleteFramebuffers(1, &framebuffer);
    if (texture)
        glDeleteTextures(1, &texture);
    framebuffer = texture = 0;
    width = w;
    height = h;
    format = f;

    const GLenum type = (f == GL_RGBA16F || f == GL_RGBA32F) ? GL_FLOAT : GL_UNSIGNED_BYTE;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(f), w, h, 0, GL_RGBA, type, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glBindTexture(GL_TEXTURE_2D, 0);

    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    // After a rebuild the viewport stays at the new size and framebuffer 0 is bound; callers
    // needing other state must set it again.
    glViewport(0, 0, w, h);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);

    if (status == GL_FRAMEBUFFER_COMPLETE)
        return true;
    release();
    return false;
}

void RenderTarget::release() {
    if (framebuffer)
        glDeleteFramebuffers(1, &framebuffer);
    if (texture)
        glDeleteTextures(1, &texture);
    // Zero names make the next ensure rebuild even at the same size.
    framebuffer = texture = 0;
    width = height = 0;
}
