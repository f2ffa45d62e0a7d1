// Initialise-GL and de-initialise-GL of the effect, and its frame drawing a synthetic display list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "effect/sentinex.h"
#include "ffgl/ffgl_log.h"
#include "render/render_target.h"
#include "tests/render/composite_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/sentinex_access.h"

namespace {

// Runs the effect's GL life cycle against a real context: build, release, failed build and
// complete frames. Failures are provoked by passing altered copies of the shader texts to
// initialiseGL through SentinexTestAccess, which also exposes the GL names the effect holds, so a
// leftover object shows as a non-zero name. The frame tests share one fixture that initialises the
// effect, feeds it a single-colour texture and reads the output back. Targets are injected
// directly into the shown list, so no detection is needed to get boxes drawn.
const char* brokenBody = "out vec4 fragColor;\nvoid main() { fragColor = this is not glsl; }\n";

// Zero is the GL name for "no object", so this means nothing is held. An empty list also passes,
// here and in noneZero.
bool allZero(const std::vector<GLuint>& names) {
    for (GLuint n : names)
        if (n != 0)
            return false;
    return true;
}
bool noneZero(const std::vector<GLuint>& names) {
    for (GLuint n : names)
        if (n == 0)
            return false;
    return true;
}

class GpuResources : public GLTest {};

TEST_F(GpuResources, InitialiseBuildsEverythingAndStoresTheViewportDeinitialiseTwiceIsHarmless) {
    Sentinex effect;
    EXPECT_TRUE(allZero(SentinexTestAccess::glNames(effect)));
    // The fields differ from each other, so a swapped pair would show in the checks below.
    const FFGLViewportStruct viewport{3, 4, 640, 0};
    ASSERT_EQ(effect.InitGL(&viewport), static_cast<FFResult>(FF_SUCCESS));
    EXPECT_TRUE(noneZero(SentinexTestAccess::glNames(effect)));
    const FFGLViewportStruct& stored = SentinexTestAccess::hostViewport(effect);
    EXPECT_EQ(stored.x, 3u);
    EXPECT_EQ(stored.y, 4u);
    EXPECT_EQ(stored.width, 640u);
    EXPECT_EQ(stored.height, 0u);  // stored as given; the passes treat 0 as 1
    EXPECT_EQ(effect.DeInitGL(), static_cast<FFResult>(FF_SUCCESS));
    EXPECT_TRUE(allZero(SentinexTestAccess::glNames(effect)));
    // The second call finds the names already zeroed by the first and must still report success.
    EXPECT_EQ(effect.DeInitGL(), static_cast<FFResult>(FF_SUCCESS));
    EXPECT_TRUE(allZero(SentinexTestAccess::glNames(effect)));
}

TEST_F(GpuResources, AFailedBuildLogsOnceAndLeavesNothingBehind) {
    // Break each program in turn, including the line program's own vertex shader.
    for (int broken = 0; broken < 7; ++broken) {
        SCOPED_TRACE(broken);
        // A fresh copy each round keeps the earlier breakages out, so exactly one program is
        // broken at a time.
        ProgramTexts texts = effectProgramTexts;
        // The order matters: index 3 is the vertex shader, which gets a replacement with its own
        // #version line, while the other slots get a fragment body without one.
        const char** slots[] = {&texts.copy,       &texts.composite,  &texts.linesFragment, &texts.linesVertex,
                                &texts.downsample, &texts.dualFilter, &texts.blur};
        *slots[broken] = broken == 3 ? "#version 410 core\nvoid main() { nonsense }\n" : brokenBody;
        // Created anew in each round, so the expected list holds one message and not one for every
        // program broken so far.
        LogCapture log;
        Sentinex effect;
        const FFGLViewportStruct viewport{0, 0, 64, 32};
        EXPECT_EQ(SentinexTestAccess::initialiseGL(effect, &viewport, texts), static_cast<FFResult>(FF_FAIL));
        EXPECT_EQ(log.messages(), std::vector<std::string>{"Mireline: shader compile failed"});
        // Whichever program fails, the objects created before it must be released as well.
        EXPECT_TRUE(allZero(SentinexTestAccess::glNames(effect)));
        // The width passed in was 64; a failed initialise must leave the stored viewport at zero.
        EXPECT_EQ(SentinexTestAccess::hostViewport(effect).width, 0u);
        // The host de-initialises once more after a failure.
        EXPECT_EQ(effect.DeInitGL(), static_cast<FFResult>(FF_SUCCESS));
        EXPECT_TRUE(allZero(SentinexTestAccess::glNames(effect)));
    }
}

TEST_F(GpuResources, BuildingStopsAtTheFirstFailure) {
    ProgramTexts texts = effectProgramTexts;
    // Two programs are broken, so a build that carried on after the first failure would log twice.
    texts.composite = brokenBody;
    texts.blur = brokenBody;
    LogCapture log;
    Sentinex effect;
    const FFGLViewportStruct viewport{0, 0, 64, 32};
    EXPECT_EQ(SentinexTestAccess::initialiseGL(effect, &viewport, texts), static_cast<FFResult>(FF_FAIL));
    EXPECT_EQ(log.messages().size(), 1u);
}

TEST_F(GpuResources, WithoutALogCallbackAFailureIsSilent) {
    // With no callback registered, the failure path still has to return FF_FAIL and release what
    // it built.
    ffgl::setLogCallback(nullptr);
    ProgramTexts texts = effectProgramTexts;
    texts.copy = brokenBody;
    Sentinex effect;
    const FFGLViewportStruct viewport{0, 0, 64, 32};
    EXPECT_EQ(SentinexTestAccess::initialiseGL(effect, &viewport, texts), static_cast<FFResult>(FF_FAIL));
    EXPECT_TRUE(allZero(SentinexTestAccess::glNames(effect)));
}

// --- The frame -----------------------------------------------------------------------------------

class EffectFrame : public GLTest {
protected:
    // The size turns the fractions used below into whole pixels: 0.25 * 320 = 80 and 0.25 * 180 =
    // 45.
    static constexpr int W = 320, H = 180;

    // A fatal failure here makes googletest skip the test body but still run TearDown.
    void SetUp() override {
        GLTest::SetUp();
        const FFGLViewportStruct viewport{0, 0, W, H};
        ASSERT_EQ(effect.InitGL(&viewport), static_cast<FFResult>(FF_SUCCESS));
        ASSERT_TRUE(output.ensure(W, H, GL_RGBA8));
        // One colour everywhere makes the expected value independent of position and filtering,
        // and three different channel values reveal a swapped channel.
        std::vector<unsigned char> rgba(static_cast<size_t>(W) * H * 4);
        for (size_t i = 0; i < rgba.size(); i += 4) {
            rgba[i] = 40;
            rgba[i + 1] = 80;
            rgba[i + 2] = 120;
            rgba[i + 3] = 255;
        }
        input = testgl::makeTexture(W, H, rgba);
        texture = {W, H, W, H, input};
        // The frame points at these members instead of holding copies, so a test that edits
        // texture changes what the next ProcessOpenGL call sees.
        inputs[0] = &texture;
        frame = {1, inputs, output.framebuffer};
    }
    void TearDown() override {
        effect.DeInitGL();
        output.release();
        // If SetUp stopped early, input is still 0, which glDeleteTextures ignores.
        glDeleteTextures(1, &input);
    }

    // Draws one frame and reads it back with row 0 at the bottom. Each call advances the effect's
    // frame count, so tests that check the count must allow for it.
    Image process() {
        EXPECT_EQ(effect.ProcessOpenGL(&frame), static_cast<FFResult>(FF_SUCCESS));
        return {W, H, testgl::readPixels(output.framebuffer, 0, 0, W, H)};
    }

    Sentinex effect;
    RenderTarget output;
    GLuint input = 0;
    FFGLTextureStruct texture{};
    FFGLTextureStruct* inputs[1] = {};
    ProcessOpenGLStruct frame{};
    // Must stay equal to the colour SetUp writes into the input texture.
    const Rgba picture{40, 80, 120, 255};
};

TEST_F(EffectFrame, WithNoTargetsTheBackgroundModeShowsThePicture) {
    EXPECT_PRED3(near, process().at(100, 100), picture, 1);
    effect.SetFloatParameter(22, 2.0f);  // "Background": Dim
    // A quarter of the picture: 40, 80 and 120 become 10, 20 and 30, and 255 * 0.25 = 63.75 rounds
    // to 64.
    EXPECT_PRED3(near, process().at(100, 100), (Rgba{10, 20, 30, 64}), 1);  // premultiplied: alpha dims too
    effect.SetFloatParameter(22, 1.0f);  // Cutout
    EXPECT_PRED3(near, process().at(100, 100), transparent, 0);
    // One for each process() call above.
    EXPECT_EQ(effect.processedFrames(), 3u);
}

TEST_F(EffectFrame, DrawsTheShownTargetsWhereTheLayoutPutsThem) {
    Target face;
    face.id = 7;
    face.kind = 0;
    face.opacity = 1.0f;
    // Both boxes are equal, so the result does not depend on which one is drawn. The box is
    // centred vertically, so it covers rows 45 to 135 whichever way y runs.
    face.box = face.smoothBox = {0.25f, 0.25f, 0.5f, 0.5f};  // (80, 45) to (240, 135)
    SentinexTestAccess::show(effect, {&face});
    effect.SetFloatParameter(16, 1.0f);  // "Box Fill"
    effect.SetFloatParameter(19, 1.0f);  // "Censor": Inside Boxes
    effect.SetFloatParameter(20, 9.0f);  // "Censor Type": Black Bar
    const Image image = process();
    // Default face colour (1, 0.85, 0) fills the box and covers the black bar.
    EXPECT_PRED3(near, image.at(160, 90), (Rgba{255, 217, 0, 255}), 1);
    // Column 79 is just outside the target's box, which starts at 80, so the colour here shows the
    // frame reaching past it. The green value is 0.85 * 255 = 216.75, rounded to 217.
    EXPECT_PRED3(near, image.at(79, 90), (Rgba{255, 217, 0, 255}), 1);
    EXPECT_PRED3(near, image.at(40, 90), picture, 1);
    // The label plate sits above the box.
    EXPECT_PRED3(near, image.at(80, 137), (Rgba{255, 217, 0, 255}), 1);
    // The target is a local of this test while the effect is a fixture member that lives on into
    // TearDown, so the list is emptied before the target goes away.
    SentinexTestAccess::show(effect, {});
}

TEST_F(EffectFrame, HandsTheDefaultStateBackWithTheHostFramebufferBound) {
    Target body;
    body.id = 3;
    body.kind = 1;
    body.opacity = 1.0f;
    body.box = body.smoothBox = {0.1f, 0.1f, 0.3f, 0.5f};
    SentinexTestAccess::show(effect, {&body});
    effect.SetFloatParameter(19, 2.0f);
    // Binding and viewport start at values the checks below reject, so a match can only come from
    // ProcessOpenGL.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, 1, 1);
    ASSERT_EQ(effect.ProcessOpenGL(&frame), static_cast<FFResult>(FF_SUCCESS));
    GLint value = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &value);
    EXPECT_EQ(value, static_cast<GLint>(output.framebuffer));
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], W);
    EXPECT_EQ(viewport[3], H);
    testgl::expectPassStateHandedBack();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    SentinexTestAccess::show(effect, {});
}

TEST_F(EffectFrame, NoUsableInputDrawsNothingAndKeepsTheClock) {
    // The frame reaches this texture through inputs, so the first call sees an input without a GL
    // texture; the second gets no frame at all. Neither may count as processed.
    texture.Handle = 0;
    EXPECT_EQ(effect.ProcessOpenGL(&frame), static_cast<FFResult>(FF_FAIL));
    EXPECT_EQ(effect.ProcessOpenGL(nullptr), static_cast<FFResult>(FF_FAIL));
    EXPECT_EQ(effect.processedFrames(), 0u);
}

}  // namespace
