// Draws the composite pass with a synthetic display list into an RGBA8 target and reads it back.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "ffgl/ffglex/ffgl_screen_quad.h"
#include "ffgl/ffglex/ffgl_shader.h"
#include "render/build_program.h"
#include "render/censor_blur.h"
#include "render/composite_pass.h"
#include "render/render_target.h"
#include "render/shader_sources.h"
#include "tests/support/gl_test.h"

// Draws boxes through the composite pass off screen and hands the pixels back for comparison. A
// test adjusts look and colors, then calls render, which fills a FrameValues, packs the boxes with
// layoutOf, derives the uniforms, draws into output and copies the result into an Image. The input
// texture is a gradient whose red and green encode the texel position, so inputAt can predict what
// an untouched or displaced sample must look like. Changes to look, colors or input must come
// before the render call, which reads them afresh.
struct Rgba {
    int r, g, b, a;
};

// GoogleTest prints the arguments of a failed EXPECT_PRED3 through this operator.
inline std::ostream& operator<<(std::ostream& os, const Rgba& p) {
    return os << "(" << p.r << ", " << p.g << ", " << p.b << ", " << p.a << ")";
}

// The tolerance is inclusive and applies to each channel separately, so 0 demands an exact match.
// EXPECT_PRED3 gets near as a function pointer, which drops the default, so those calls pass the
// tolerance themselves.
inline bool near(const Rgba& p, const Rgba& q, int tolerance = 2) {
    return std::abs(p.r - q.r) <= tolerance && std::abs(p.g - q.g) <= tolerance && std::abs(p.b - q.b) <= tolerance &&
           std::abs(p.a - q.a) <= tolerance;
}

struct Image {
    int width = 0, height = 0;
    std::vector<unsigned char> pixels;  // bottom row first
    // Nothing checks the range: x and y must lie inside the image, and y counts upwards from the
    // bottom row.
    Rgba at(int x, int y) const {
        const unsigned char* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
};

// One synthetic display-list entry, already in composition pixels.
struct TestBox {
    float x0, y0, x1, y1;
    int id = 1;
    // 0 draws in colors.face and 1 in colors.body.
    int kind = 0;
    float presence = 1.0f;
};

// Packs four floats per box into two parallel arrays, keeping the list order, which decides which
// box covers which. The list must fit what BoxLayout holds, as the loop does not check.
inline BoxLayout layoutOf(const std::vector<TestBox>& boxes) {
    BoxLayout layout;
    layout.count = static_cast<int>(boxes.size());
    for (size_t i = 0; i < boxes.size(); ++i) {
        const TestBox& b = boxes[i];
        const float box[4] = {b.x0, b.y0, b.x1, b.y1};
        const float info[4] = {static_cast<float>(b.id), static_cast<float>(b.kind), b.presence, 0.0f};
        for (int k = 0; k < 4; ++k) {
            layout.boxes[4 * i + k] = box[k];
            layout.info[4 * i + k] = info[k];
        }
    }
    return layout;
}

// With 256 texels a side, each texel index fits a colour byte exactly.
inline constexpr int gradientSize = 256;

// The gradient input (texel (i, j) holds (i, j, 128, alpha)), linearly filtered at output pixel
// position (px, py) of a w x h output.
inline Rgba inputAt(float px, float py, int w, int h, int alpha = 255) {
    // Texel centres sit at half positions, hence the 0.5. For px = 160.5 and w = 320, 0.5016 * 256
    // - 0.5 = 127.9, which rounds to 128. The clamp covers positions beyond the outermost texel
    // centres.
    auto texel = [](float t) {
        return static_cast<int>(std::lround(std::fmin(std::fmax(t * gradientSize - 0.5f, 0.0f), 255.0f)));
    };
    return {texel(px / static_cast<float>(w)), texel(py / static_cast<float>(h)), 128, alpha};
}

inline const Rgba red{255, 0, 0, 255};
inline const Rgba green{0, 255, 0, 255};
inline const Rgba transparent{0, 0, 0, 0};

class CompositeTest : public GLTest {
protected:
    static constexpr int inputSize = gradientSize;

    void SetUp() override {
        GLTest::SetUp();
        // A failed ASSERT returns from SetUp at once, so input may still be 0 in TearDown;
        // glDeleteTextures ignores 0.
        ASSERT_TRUE(program().shader.IsReady());
        ASSERT_TRUE(ffglex::initialiseScreenQuad(quad));
        input = testgl::makeTexture(inputSize, inputSize, gradient(255));
        colors.face = {1, 0, 0, 1};
        colors.body = {0, 1, 0, 1};
        colors.line = {1, 1, 1, 1};
        look.labels = false;
        look.thickness = 4.0f;
    }
    void TearDown() override {
        ffglex::releaseScreenQuad(quad);
        output.release();
        glDeleteTextures(1, &input);
    }

    // One program for the whole process: building it costs more than most tests.
    static CompositeProgram& program() {
        // Shared by all tests in the process, so the GL context has to outlive a single test. A
        // build that failed is tried again on the next call.
        static CompositeProgram shared;
        if (!shared.shader.IsReady())
            buildCompositeProgram(shared, fs_composite);
        return shared;
    }

    // Texel (i, j) holds (i, j, 128, alpha).
    static std::vector<unsigned char> gradient(unsigned char alpha) {
        std::vector<unsigned char> rgba(inputSize * inputSize * 4);
        for (int j = 0; j < inputSize; ++j)
            for (int i = 0; i < inputSize; ++i) {
                unsigned char* p = &rgba[(static_cast<size_t>(j) * inputSize + i) * 4];
                p[0] = static_cast<unsigned char>(i);
                p[1] = static_cast<unsigned char>(j);
                p[2] = 128;
                p[3] = alpha;
            }
        return rgba;
    }

    // Copies the current input handle, so a test that replaces the texture must do so before
    // calling this.
    FrameValues frameFor(int w, int h) const {
        FrameValues frame;
        frame.input.handle = input;
        frame.input.width = frame.input.height = inputSize;
        frame.width = static_cast<float>(w);
        frame.height = static_cast<float>(h);
        frame.scale = resolutionScale(frame.height);
        frame.censorRadius = 8.0f;
        return frame;
    }

    // The frame's uniforms with `blur` as the censor's blurred copy (0: none), set as the effect sets it.
    CompositeUniforms uniformsFor(const BoxLayout& layout, const FrameValues& frame, float time, GLuint blur) const {
        CompositeUniforms u = compositeUniforms(layout, colors, look, frame, time);
        useCensorBlur(u, {blur, BlurFailure::None});
        return u;
    }

    Image render(const std::vector<TestBox>& boxes, int w = 320, int h = 180, float time = 0.0f, GLuint blur = 0) {
        return renderFrame(boxes, frameFor(w, h), time, blur);
    }

    Image renderFrame(const std::vector<TestBox>& boxes, const FrameValues& frame, float time = 0.0f,
                      GLuint blur = 0) {
        const int w = static_cast<int>(frame.width), h = static_cast<int>(frame.height);
        // EXPECT rather than ASSERT, because GoogleTest's fatal assertions only work in functions
        // returning void.
        EXPECT_TRUE(output.ensure(w, h, GL_RGBA8));
        glBindFramebuffer(GL_FRAMEBUFFER, output.framebuffer);
        // The pass draws with whatever viewport is set, so it has to match the target here.
        glViewport(0, 0, w, h);
        const BoxLayout layout = layoutOf(boxes);
        drawCompositePass(program(), quad, uniformsFor(layout, frame, time, blur), frame.input.handle, blur);
        Image image{w, h, testgl::readPixels(output.framebuffer, 0, 0, w, h)};
        return image;
    }

    ffglex::FFGLScreenQuad quad;
    RenderTarget output;
    GLuint input = 0;
    FrameColors colors;
    CompositeLook look;
};
