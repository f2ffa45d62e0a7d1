// Viewports and textures the GL cannot take: the frame is refused before any GL call, so the host
// finds no error and its own framebuffer and viewport; a drawable viewport afterwards draws again.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "effect/sentinex.h"
#include "render/gl_limits.h"
#include "tests/support/frame_rig.h"
#include "tests/support/gl_test.h"
#include "tests/support/sentinex_access.h"

namespace {

constexpr int W = 64, H = 48;

struct AbsurdViewport {
    const char* what;
    FFGLViewportStruct viewport;
};

// Starts every test with an input picture, one shown face and censoring on, so that an accepted
// frame has real work to do and a refused one is not merely idle.
class GLLimitsTest : public GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        ASSERT_TRUE(rig.initialise());
        rig.setInput(std::vector<unsigned char>(W * H * 4, 200));
        Target face;
        face.id = 1;
        face.opacity = 1.0f;
        face.box = face.smoothBox = {0.25f, 0.25f, 0.5f, 0.5f};
        SentinexTestAccess::show(rig.fx, {&face});
        rig.fx.SetFloatParameter(SentinexTestAccess::censor(rig.fx), 1.0f);      // Inside Boxes
        rig.fx.SetFloatParameter(SentinexTestAccess::censorType(rig.fx), 0.0f);  // Gaussian: the blur chain runs
    }
    // Takes the face away again while the rig, a member of the fixture, still exists.
    void TearDown() override { SentinexTestAccess::show(rig.fx, {}); }

    FrameRig rig{W, H};
};

}  // namespace

TEST_F(GLLimitsTest, ViewportsBeyondTheDriverOrIntRangeAreRefusedWithoutTouchingTheHostsState) {
    // The limit comes from the driver, so the cases that are one too large sit just past the edge
    // on whatever machine runs them.
    const GLLimits limits = queryGLLimits();
    const auto largest = static_cast<uint32_t>(limits.maxTextureSize);
    // The fields are x, y, width and height, all unsigned. From 2^31 up they no longer fit GL's
    // signed integers; INT_MAX still fits, but is larger than the largest texture.
    const std::vector<AbsurdViewport> cases = {
        {"width 2^31", {0, 0, 1u << 31, H}},
        {"both sides 2^32-1", {0, 0, UINT32_MAX, UINT32_MAX}},
        {"height INT_MAX", {0, 0, W, INT_MAX}},
        {"one wider than the largest texture", {0, 0, largest + 1, H}},
        {"one taller than the largest texture", {0, 0, W, largest + 1}},
        {"x 2^31", {1u << 31, 0, W, H}},
        {"y 2^32-1", {0, UINT32_MAX, W, H}},
    };
    for (const AbsurdViewport& c : cases) {
        SCOPED_TRACE(c.what);
        // Resize accepts the viewport; the refusal comes with the frame, and the unchanged frame
        // count shows that it was not counted as processed.
        ASSERT_EQ(rig.fx.Resize(&c.viewport), FF_SUCCESS);
        const uint64_t before = rig.fx.processedFrames();
        EXPECT_EQ(rig.frame(), static_cast<FFResult>(FF_FAIL));
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        EXPECT_EQ(rig.fx.processedFrames(), before);
        GLint viewport[4], framebuffer = 0;
        glGetIntegerv(GL_VIEWPORT, viewport);
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
        EXPECT_EQ(viewport[2], W);
        EXPECT_EQ(viewport[3], H);
        EXPECT_EQ(framebuffer, static_cast<GLint>(rig.output.framebuffer));
    }
    // The same instance must recover without being made anew. The framebuffer checked at the end
    // belongs to the blur's output, so it shows that the blur ran and the picture was not just
    // passed through.
    const FFGLViewportStruct whole{0, 0, W, H};
    ASSERT_EQ(rig.fx.Resize(&whole), FF_SUCCESS);
    EXPECT_EQ(rig.frame(), static_cast<FFResult>(FF_SUCCESS));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_NE(SentinexTestAccess::blurBank(rig.fx).blurOutput.framebuffer, 0u);
}

TEST_F(GLLimitsTest, AnInputNameThatIsNoTextureIsRefused) {
    const GLuint input = rig.input;
    // A name far from the rig's own texture stands for one the GL does not know. Binding such a
    // name is itself an error in a core profile, so the frame must be refused before that. With
    // the right name back, the next frame draws.
    rig.input = input + 1000;
    EXPECT_EQ(rig.frame(), static_cast<FFResult>(FF_FAIL));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    rig.input = input;
    EXPECT_EQ(rig.frame(), static_cast<FFResult>(FF_SUCCESS));
}

TEST_F(GLLimitsTest, RenderTargetsBeyondTheLargestTextureAreRefusedWithoutAGLError) {
    // One side too large is tried each way, then both at INT_MAX, where a pixel count in int would
    // overflow. A refused target keeps framebuffer 0, and the same object must still take 4x4
    // afterwards.
    const GLint largest = queryGLLimits().maxTextureSize;
    RenderTarget target;
    for (const auto& [w, h] : {std::pair{largest + 1, 4}, std::pair{4, largest + 1}, std::pair{INT_MAX, INT_MAX}}) {
        EXPECT_FALSE(target.ensure(w, h, GL_RGBA8)) << w << "x" << h;
        EXPECT_EQ(target.framebuffer, 0u);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
    EXPECT_TRUE(target.ensure(4, 4, GL_RGBA8));
    target.release();
}
