// GL objects the effect tests draw with, built the way the effect builds them, plus pictures and a
// contrast measure for reading results back.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "ffgl/ffglex/ffgl_screen_quad.h"
#include "ffgl/ffglex/ffgl_shader.h"
#include "render/build_program.h"
#include "render/censor_blur.h"
#include "render/composite_pass.h"
#include "render/line_pass.h"
#include "render/render_target.h"
#include "render/shader_sources.h"
#include "tests/support/gl_test.h"

struct EffectRig {
    ffglex::FFGLShader downsample, dualFilter, blur, lines;
    CompositeProgram composite;
    ffglex::FFGLScreenQuad quad;
    LineBuffers lineBuffers;
    BlurBank bank;

    bool build() {
        if (!buildProgram(downsample, fs_downsample) || !buildProgram(dualFilter, fs_updown) ||
            !buildProgram(blur, fs_blur) || !buildCompositeProgram(composite, fs_composite) ||
            !buildProgram(lines, fs_lines, vs_lines) || !ffglex::initialiseScreenQuad(quad))
            return false;
        initialiseLineBuffers(lineBuffers);
        return true;
    }
    void release() {
        for (ffglex::FFGLShader* p : {&downsample, &dualFilter, &blur, &lines})
            p->FreeGLResources();
        releaseCompositeProgram(composite);
        ffglex::releaseScreenQuad(quad);
        releaseBlurBank(bank);
        releaseLineBuffers(lineBuffers);
    }
    BlurPrograms programs() { return {downsample, dualFilter, blur, quad}; }
};

// The rig built, and an RGBA8 output of the size the test draws at.
class RigTest : public GLTest {
protected:
    RigTest(int width, int height) : outputWidth(width), outputHeight(height) {}
    void SetUp() override {
        GLTest::SetUp();
        ASSERT_TRUE(rig.build());
        ASSERT_TRUE(output.ensure(outputWidth, outputHeight, GL_RGBA8));
    }
    void TearDown() override {
        output.release();
        rig.release();
    }

    EffectRig rig;
    RenderTarget output;

private:
    int outputWidth, outputHeight;
};

// A W x H grey picture, bottom row first, from a function of the pixel position.
template <typename F>
std::vector<unsigned char> makePicture(int w, int h, F grey) {
    std::vector<unsigned char> rgba(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            unsigned char* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
            p[0] = p[1] = p[2] = grey(x, y);
            p[3] = 255;
        }
    return rgba;
}

// Square blocks of random grey: sharp edges in both directions everywhere.
inline std::vector<unsigned char> randomBlocks(int w, int h, int block, uint32_t seed = 7) {
    std::mt19937 random(seed);
    const int bw = (w + block - 1) / block, bh = (h + block - 1) / block;
    std::vector<unsigned char> level(static_cast<size_t>(bw) * bh);
    for (unsigned char& v : level)
        v = static_cast<unsigned char>(random() % 256);
    return makePicture(w, h, [&](int x, int y) { return level[static_cast<size_t>(y / block) * bw + x / block]; });
}

struct Region {
    int x0, y0, x1, y1;  // pixels, bottom-left origin, x1 and y1 exclusive
};

// Mean absolute step between neighbouring pixels of the red channel, along x and along y: edges
// softened without mixing keep it, blurring across features lowers it.
struct Contrast {
    double x = 0.0, y = 0.0;
    double total() const { return x + y; }
};

// With cell > 1 the steps are taken between means of cell x cell squares, which ignores grain
// finer than a cell (the frosted-glass kind scatters every pixel on its own).
inline Contrast localContrast(const std::vector<unsigned char>& rgba, int w, Region r, int cell = 1) {
    auto at = [&](int cx, int cy) {
        double sum = 0.0;
        for (int y = r.y0 + cy * cell; y < r.y0 + (cy + 1) * cell; ++y)
            for (int x = r.x0 + cx * cell; x < r.x0 + (cx + 1) * cell; ++x)
                sum += rgba[(static_cast<size_t>(y) * w + x) * 4];
        return sum / (cell * cell);
    };
    const int cw = (r.x1 - r.x0) / cell, ch = (r.y1 - r.y0) / cell;
    Contrast c;
    long n = 0;
    for (int y = 0; y < ch - 1; ++y)
        for (int x = 0; x < cw - 1; ++x) {
            c.x += std::abs(at(x + 1, y) - at(x, y));
            c.y += std::abs(at(x, y + 1) - at(x, y));
            ++n;
        }
    c.x /= static_cast<double>(n);
    c.y /= static_cast<double>(n);
    return c;
}

// After the line pass: no program, vertex array or array buffer bound; blending off with (ONE, ZERO).
inline void expectLinePassStateRestored() {
    GLint program = -1, vertexArray = -1, arrayBuffer = -1, src = 0, dst = 0, srcA = 0, dstA = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertexArray);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer);
    glGetIntegerv(GL_BLEND_SRC_RGB, &src);
    glGetIntegerv(GL_BLEND_DST_RGB, &dst);
    glGetIntegerv(GL_BLEND_SRC_ALPHA, &srcA);
    glGetIntegerv(GL_BLEND_DST_ALPHA, &dstA);
    EXPECT_EQ(program, 0);
    EXPECT_EQ(vertexArray, 0);
    EXPECT_EQ(arrayBuffer, 0);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(src, GL_ONE);
    EXPECT_EQ(dst, GL_ZERO);
    EXPECT_EQ(srcA, GL_ONE);
    EXPECT_EQ(dstA, GL_ZERO);
}
