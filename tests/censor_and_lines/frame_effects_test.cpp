// The censor blur chain and the data lines inside whole frames of the effect, with the display
// targets set directly instead of coming from detection.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "effect/sentinex.h"
#include "tests/censor_and_lines/effect_rig.h"
#include "tests/support/frame_rig.h"
#include "tests/support/log_capture.h"
#include "tests/support/sentinex_access.h"

namespace {

using Access = SentinexTestAccess;
// Boxes are fractions of this size, given as x, y, width, height: {0.25, 0.25, 0.5, 0.5} covers x
// 80 to 240 and y 45 to 135.
constexpr int W = 320, H = 180;

// Sizes count too in the two arrays: a target whose GL names are zero but which still remembers a
// width is not empty. The final output is judged by its names alone.
bool bankIsEmpty(const BlurBank& bank) {
    for (const RenderTarget& t : bank.reduceTargets)
        if (t.framebuffer || t.texture || t.width || t.height)
            return false;
    for (const RenderTarget& t : bank.pyramidLevels)
        if (t.framebuffer || t.texture || t.width || t.height)
            return false;
    return !bank.blurOutput.framebuffer && !bank.blurOutput.texture;
}

// The smoothed box starts equal to the raw one and the opacity is full, so the very first frame
// can show the target in its final place.
Target makeTarget(int id, int kind, Box box) {
    Target t;
    t.id = id;
    t.kind = kind;
    t.box = t.smoothBox = box;
    t.opacity = 1.0f;
    return t;
}

class FrameEffectsTest : public GLTest {
protected:
    // The base set-up comes first because the rig makes GL objects. Labels go off so that no text
    // lands in the pixels the tests compare with the picture.
    void SetUp() override {
        GLTest::SetUp();
        ASSERT_TRUE(rig.initialise());
        // The default seed is fixed, so each run sees the same blocks. The picture is kept as the
        // reference for pixels the effect must leave alone.
        picture = randomBlocks(W, H, 8);
        rig.setInput(picture);
        fx.SetFloatParameter(Access::labels(fx), 0.0f);
    }

    FFResult frame() { return rig.frame(); }

    FrameRig rig{W, H};
    // These two refer into the rig, so they are declared after it and are valid only as long as it
    // lives.
    Sentinex& fx = rig.fx;
    RenderTarget& output = rig.output;
    std::vector<unsigned char> picture;
};

}  // namespace

// One instance carries its bank through all four frames, so their order matters: the first fills
// it, the second keeps it, the third empties it and the fourth fills it again.
TEST_F(FrameEffectsTest, BlurTargetsLiveOnlyWhileABlurCensorIsOn) {
    const Target face = makeTarget(1, 0, {0.3f, 0.3f, 0.4f, 0.4f});
    Access::show(fx, {&face});
    fx.SetFloatParameter(Access::censor(fx), 1.0f);
    fx.SetFloatParameter(Access::censorType(fx), 0.0f);
    ASSERT_EQ(frame(), FF_SUCCESS);
    EXPECT_NE(Access::blurBank(fx).blurOutput.framebuffer, 0u);
    EXPECT_NE(Access::blurBank(fx).pyramidLevels[0].framebuffer, 0u);

    // The pixelating kinds leave the chain alone: what it made stays for a later blur.
    fx.SetFloatParameter(Access::censorType(fx), 7.0f);
    ASSERT_EQ(frame(), FF_SUCCESS);
    EXPECT_NE(Access::blurBank(fx).blurOutput.framebuffer, 0u);

    fx.SetFloatParameter(Access::censor(fx), 0.0f);
    ASSERT_EQ(frame(), FF_SUCCESS);
    EXPECT_TRUE(bankIsEmpty(Access::blurBank(fx)));

    fx.SetFloatParameter(Access::censor(fx), 2.0f);
    fx.SetFloatParameter(Access::censorType(fx), 1.0f);
    ASSERT_EQ(frame(), FF_SUCCESS);
    EXPECT_NE(Access::blurBank(fx).blurOutput.framebuffer, 0u);
}

// Each frame lacks one condition: first the box, then a kind that blurs. No blur may run earlier
// on this instance, because a pixelating kind keeps targets already made and the last check would
// fail.
TEST_F(FrameEffectsTest, NoBlurWithoutABoxOrForPixelation) {
    fx.SetFloatParameter(Access::censor(fx), 1.0f);
    fx.SetFloatParameter(Access::censorType(fx), 0.0f);
    ASSERT_EQ(frame(), FF_SUCCESS);
    EXPECT_TRUE(bankIsEmpty(Access::blurBank(fx)));

    const Target face = makeTarget(1, 0, {0.3f, 0.3f, 0.4f, 0.4f});
    Access::show(fx, {&face});
    fx.SetFloatParameter(Access::censorType(fx), 8.0f);
    ASSERT_EQ(frame(), FF_SUCCESS);
    EXPECT_TRUE(bankIsEmpty(Access::blurBank(fx)));
}

// The blur runs in its own targets; the composite must still land in the host's framebuffer with
// the host's viewport, blurred inside the box and untouched outside it.
TEST_F(FrameEffectsTest, BlurredFrameLandsInTheHostFramebuffer) {
    const Target face = makeTarget(1, 0, {0.25f, 0.25f, 0.5f, 0.5f});
    Access::show(fx, {&face});
    fx.SetFloatParameter(Access::censor(fx), 1.0f);
    fx.SetFloatParameter(Access::censorType(fx), 1.0f);
    fx.SetFloatParameter(Access::lines(fx), 0.0f);
    ASSERT_EQ(frame(), FF_SUCCESS);

    // Queried straight after the frame, before the read-back below gets a chance to change the
    // bindings.
    GLint active = 0, bound = 0, viewport[4] = {};
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(active, GL_TEXTURE0);
    EXPECT_EQ(static_cast<GLuint>(bound), output.framebuffer);
    EXPECT_EQ(viewport[2], W);
    EXPECT_EQ(viewport[3], H);

    const auto pixels = testgl::readPixels(output.framebuffer, 0, 0, W, H);
    // The box spans x 80 to 240 and y 45 to 135, so the inner region stays at least 15 pixels
    // within its edges and the outer one ends 20 pixels left of it and 5 below.
    const Region inside{96, 60, 224, 120}, outside{8, 8, 60, 40};
    EXPECT_LT(localContrast(pixels, W, inside).total(), 0.6 * localContrast(picture, W, inside).total());
    // Exact equality works here because the same sums run over the same bytes; a single changed
    // step would normally shift the result.
    EXPECT_EQ(localContrast(pixels, W, outside).total(), localContrast(picture, W, outside).total());
}

// With its chain broken a blur censor still hides what it covers: black, inside or outside the
// boxes as chosen, and one line in the host log for every frame since.
TEST_F(FrameEffectsTest, ABrokenBlurChainCensorsWithBlack) {
    LogCapture log;
    const Target face = makeTarget(1, 0, {0.25f, 0.25f, 0.5f, 0.5f});
    Access::show(fx, {&face});
    fx.SetFloatParameter(Access::lines(fx), 0.0f);
    fx.SetFloatParameter(Access::censorType(fx), 0.0f);
    // Freed after the set-up has succeeded, so only the blur programs are gone and the composite
    // can still draw.
    Access::freeBlurPrograms(fx);
    const Region inside{96, 60, 224, 120}, outside{8, 8, 60, 40};
    // Alpha must be 255 as well: a transparent black would let whatever lies beneath the output
    // show through.
    auto black = [](const std::vector<unsigned char>& rgba, Region r) {
        for (int y = r.y0; y < r.y1; ++y)
            for (int x = r.x0; x < r.x1; ++x) {
                const unsigned char* p = &rgba[(static_cast<size_t>(y) * W + x) * 4];
                if (p[0] || p[1] || p[2] || p[3] != 255)
                    return false;
            }
        return true;
    };
    // Compares all four channels byte for byte with the input, so even a faint tint outside the
    // censored area fails.
    auto unchanged = [&](const std::vector<unsigned char>& rgba, Region r) {
        for (int y = r.y0; y < r.y1; ++y)
            for (int x = r.x0; x < r.x1; ++x)
                for (int c = 0; c < 4; ++c) {
                    const size_t i = (static_cast<size_t>(y) * W + x) * 4 + c;
                    if (rgba[i] != picture[i])
                        return false;
                }
        return true;
    };
    for (CensorMode mode : {CensorMode::InsideBoxes, CensorMode::OutsideBoxes}) {
        SCOPED_TRACE(optionName(mode));
        fx.SetFloatParameter(Access::censor(fx), static_cast<float>(mode));
        // Several frames per mode, so a message written on each frame would show up as repeats in
        // the log.
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(frame(), FF_SUCCESS);
        const auto pixels = testgl::readPixels(output.framebuffer, 0, 0, W, H);
        const bool censorInside = mode == CensorMode::InsideBoxes;
        EXPECT_TRUE(censorInside ? black(pixels, inside) : unchanged(pixels, inside));
        EXPECT_TRUE(censorInside ? unchanged(pixels, outside) : black(pixels, outside));
    }
    // Six frames in two modes share this log. Comparing the whole list demands exactly one message
    // and rules out others.
    EXPECT_EQ(log.messages(), std::vector<std::string>{blurProgramMissingMessage});
}

TEST_F(FrameEffectsTest, LinesJoinTwoTargetsAndHandTheStateBack) {
    // Two faces side by side: one link along the middle row, drawn solid.
    const Target left = makeTarget(1, 0, {0.1f, 0.4f, 0.1f, 0.2f});
    const Target right = makeTarget(2, 0, {0.8f, 0.4f, 0.1f, 0.2f});
    fx.SetFloatParameter(Access::lines(fx), 2.0f);
    fx.SetFloatParameter(Access::lineBundle(fx), 1.0f);
    // Dashes would leave gaps along the row, and the brightness check below needs every pixel lit.
    fx.SetFloatParameter(Access::dashed(fx), 0.0f);

    // A lone target has nothing to link to, so this frame is the reference without a line.
    Access::show(fx, {&left});
    ASSERT_EQ(frame(), FF_SUCCESS);
    const auto alone = testgl::readPixels(output.framebuffer, 0, 0, W, H);

    Access::show(fx, {&left, &right});
    ASSERT_EQ(frame(), FF_SUCCESS);
    const auto linked = testgl::readPixels(output.framebuffer, 0, 0, W, H);
    const int row = H / 2;
    // The boxes end at x = 64 and start again at x = 256, so this range holds only the link. Both
    // are centred at 0.4 + 0.1 = 0.5 of the height, which is row 90.
    for (int x = 100; x < 220; ++x) {
        const size_t i = (static_cast<size_t>(row) * W + x) * 4;
        // Even over black, white at 0.85 gives about 217, which leaves some margin above 200.
        EXPECT_GE(linked[i], 200) << "x " << x;  // white at opacity 0.85 over the picture
    }
    // Away from the line nothing changed.
    for (int x = 100; x < 220; ++x) {
        // Row 110 is clear of the line and just past the boxes, which span rows 72 to 108.
        const size_t i = (static_cast<size_t>(row + 20) * W + x) * 4;
        EXPECT_EQ(linked[i], alone[i]) << "x " << x;
    }

    expectLinePassStateRestored();
}
