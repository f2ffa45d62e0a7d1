#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "render/render_target.h"
#include "tests/censor_and_lines/effect_rig.h"
#include "track/line_geometry.h"

namespace {

constexpr int W = 200, H = 40;

class LinePassTest : public RigTest {
protected:
    LinePassTest() : RigTest(W, H) {}

    // One strand from x = 10 to x = 190 along the middle row, drawn over opaque blue; returns the
    // row read back.
    std::vector<unsigned char> drawStrand(const LineLook& look, float time, float lineWidth = 4.0f) {
        BoxLayout layout;
        layout.count = 2;
        const float boxes[8] = {0, 10, 20, 30, 180, 10, 200, 30};
        const float info[8] = {1, 0, 1, 0, 2, 0, 1, 0};
        std::copy(boxes, boxes + 8, layout.boxes);
        std::copy(info, info + 8, layout.info);
        const std::vector<float> vertices = buildLineVertices({{0, 1}}, layout, 1, lineWidth, time, 1.0f);
        FrameValues frame;
        frame.width = W;
        frame.height = H;
        glBindFramebuffer(GL_FRAMEBUFFER, output.framebuffer);
        glViewport(0, 0, W, H);
        glClearColor(0, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        drawLines(rig.lines, rig.lineBuffers, vertices, look, frame, time);
        return testgl::readPixels(output.framebuffer, 0, H / 2, W, 1);
    }
};

LineLook dashedWhite(float speed) {
    LineLook look;
    look.color = {1, 1, 1, 1};
    look.opacity = 1.0f;
    look.dashed = true;
    look.speed = speed;
    look.dashLength = 20.0f;
    return look;
}

// Lit pixels of a row: red above half.
std::vector<bool> litOf(const std::vector<unsigned char>& row) {
    std::vector<bool> lit(W);
    for (int x = 0; x < W; ++x)
        lit[x] = row[4 * x] > 128;
    return lit;
}

// The row's dash pattern moved by `shift` pixels towards the strand's end.
std::vector<bool> shifted(const std::vector<bool>& lit, int shift) {
    std::vector<bool> out(W, false);
    for (int x = 0; x < W; ++x)
        if (x - shift >= 0 && x - shift < W)
            out[x] = lit[x - shift];
    return out;
}

bool sameInside(const std::vector<bool>& a, const std::vector<bool>& b) {
    for (int x = 40; x < 160; ++x)
        if (a[x] != b[x])
            return false;
    return true;
}

}  // namespace

TEST_F(LinePassTest, DashesAreLitOverTheFirstFiftyFivePercentOfEachPeriod) {
    const std::vector<bool> lit = litOf(drawStrand(dashedWhite(1.0f), 0.0f));
    // The strand starts at x = 10: pixel centre x + 0.5 lies at distance x - 9.5.
    for (int x = 12; x < 188; ++x) {
        const float d = std::fmod((static_cast<float>(x) - 9.5f) / 20.0f, 1.0f);
        if (std::abs(d - 0.55f) > 0.03f && d > 0.03f) {
            EXPECT_EQ(lit[x], d <= 0.55f) << "x " << x;
        }
    }
}

TEST_F(LinePassTest, DashesMoveWithSpeedAndTime) {
    const std::vector<bool> atZero = litOf(drawStrand(dashedWhite(1.0f), 0.0f));
    // A quarter period later at speed 1 the dashes moved 5 pixels towards the end; at speed -1 the
    // other way; at speed 0 not at all.
    EXPECT_TRUE(sameInside(litOf(drawStrand(dashedWhite(1.0f), 0.25f)), shifted(atZero, 5)));
    EXPECT_TRUE(sameInside(litOf(drawStrand(dashedWhite(-1.0f), 0.25f)), shifted(atZero, -5)));
    EXPECT_TRUE(sameInside(litOf(drawStrand(dashedWhite(0.0f), 7.3f)), atZero));
    EXPECT_TRUE(sameInside(litOf(drawStrand(dashedWhite(2.0f), 0.125f)), shifted(atZero, 5)));
}

TEST_F(LinePassTest, SolidWithoutDashesWhateverTheSpeed) {
    LineLook look = dashedWhite(3.0f);
    look.dashed = false;
    const std::vector<bool> lit = litOf(drawStrand(look, 0.4f));
    for (int x = 12; x < 188; ++x)
        EXPECT_TRUE(lit[x]) << "x " << x;
}

TEST_F(LinePassTest, NothingShowsAtZeroOpacityOrZeroColourAlpha) {
    LineLook clear = dashedWhite(1.0f);
    clear.dashed = false;
    clear.opacity = 0.0f;
    LineLook transparent = dashedWhite(1.0f);
    transparent.dashed = false;
    transparent.color.a = 0.0f;
    for (const LineLook& look : {clear, transparent}) {
        const std::vector<unsigned char> row = drawStrand(look, 0.0f);
        for (int x = 0; x < W; ++x) {
            EXPECT_EQ(row[4 * x], 0) << "x " << x;
            EXPECT_EQ(row[4 * x + 2], 255) << "x " << x;
        }
    }
}

// Premultiplied over-compositing: colour x a + background x (1 - a), the soft edge fading out.
TEST_F(LinePassTest, BlendsPremultipliedOverTheFrameWithASoftEdge) {
    LineLook look = dashedWhite(0.0f);
    look.dashed = false;
    look.color = {1.0f, 0.5f, 0.0f, 1.0f};
    look.opacity = 0.5f;
    const std::vector<unsigned char> row = drawStrand(look, 0.0f);
    EXPECT_NEAR(row[4 * 100 + 0], 128, 1);
    EXPECT_NEAR(row[4 * 100 + 1], 64, 1);
    EXPECT_NEAR(row[4 * 100 + 2], 128, 1);
    EXPECT_EQ(row[4 * 100 + 3], 255);

    // Line Width 4 at s = 1: the quad reaches 2.75 pixels from the centre line at y = 20, full
    // strength up to 0.35 of that.
    const auto column = testgl::readPixels(output.framebuffer, 100, 14, 1, 12);
    auto red = [&](int y) { return static_cast<int>(column[4 * (y - 14)]); };
    EXPECT_EQ(red(14), 0);
    EXPECT_EQ(red(16), 0);
    EXPECT_NEAR(red(19), 128, 1);
    EXPECT_NEAR(red(20), 128, 1);
    EXPECT_GT(red(17), 0);
    EXPECT_LT(red(17), red(18));
    EXPECT_LT(red(18), 128);
    EXPECT_EQ(red(23), 0);
}

TEST_F(LinePassTest, HandsTheGLStateBack) {
    drawStrand(dashedWhite(1.0f), 0.0f);
    expectLinePassStateRestored();
}

TEST_F(LinePassTest, EmptyGeometryTouchesNothing) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    FrameValues frame;
    drawLines(rig.lines, rig.lineBuffers, {}, dashedWhite(1.0f), frame, 0.0f);
    GLint src = 0;
    glGetIntegerv(GL_BLEND_SRC_RGB, &src);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(src, GL_SRC_ALPHA);
    glDisable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ZERO);
}
