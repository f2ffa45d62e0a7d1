// One effect instance fed whole frames as a host feeds it: an input texture, an output framebuffer
// of the viewport's size, and ProcessOpenGL with that framebuffer bound.
#pragma once

#include <vector>

#include "effect/sentinex.h"
#include "render/render_target.h"
#include "tests/support/gl_test.h"

struct FrameRig {
    FrameRig(int w, int h) : width(w), height(h) {}
    ~FrameRig() {
        fx.DeInitGL();
        if (input)
            glDeleteTextures(1, &input);
        output.release();
    }
    FrameRig(const FrameRig&) = delete;
    FrameRig& operator=(const FrameRig&) = delete;

    // Needs the test's GL context current.
    bool initialise() {
        const FFGLViewportStruct viewport{0, 0, static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
        return output.ensure(width, height, GL_RGBA8) && fx.InitGL(&viewport) == FF_SUCCESS;
    }
    // The picture for the following frames: width x height RGBA8, bottom row first, premultiplied.
    void setInput(const std::vector<unsigned char>& rgba) {
        if (input)
            glDeleteTextures(1, &input);
        input = testgl::makeTexture(width, height, rgba);
    }
    FFResult frame() {
        const auto w = static_cast<uint32_t>(width), h = static_cast<uint32_t>(height);
        FFGLTextureStruct texture{w, h, w, h, input};
        FFGLTextureStruct* inputs[] = {&texture};
        ProcessOpenGLStruct data{1, inputs, output.framebuffer};
        glBindFramebuffer(GL_FRAMEBUFFER, output.framebuffer);
        glViewport(0, 0, width, height);
        return fx.ProcessOpenGL(&data);
    }

    const int width, height;
    Sentinex fx;
    RenderTarget output;
    GLuint input = 0;
};
