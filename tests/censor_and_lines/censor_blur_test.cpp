/*
 * Checks the censor blur chain from its arithmetic up to its pixels. Plain tests pin the numbers
 * the chain is planned with: the reference scale, the reduction factor and the count and sizes of
 * the pyramid levels. Tests on the fixture draw with GL and then look at the rig's bank, whose
 * targets show which passes ran and hold the result. The bank keeps its targets from one call to
 * the next, so a test that asks what was made must start from an empty bank. The last test leaves
 * the chain out and compares one shader with a plainly written twin.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/composite_pass.h"
#include "tests/censor_and_lines/effect_rig.h"
#include "tests/support/log_capture.h"

namespace {

// googletest builds a new fixture for each test, so every test starts with its own rig and an
// empty bank.
class CensorBlurTest : public GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        ASSERT_TRUE(rig.build());
    }
    void TearDown() override { rig.release(); }

    // Runs the whole chain on the rig's bank and keeps only the texture; 0 means nothing was
    // drawn, either because the kind needs no blur or because the chain failed. A test that needs
    // the reason calls renderCensorBlur itself.
    GLuint blur(const InputTexture& input, float W, float H, CensorType type, float R) {
        BlurPrograms programs = rig.programs();
        return renderCensorBlur(rig.bank, programs, {input, W, H, type, R}).texture;
    }

    EffectRig rig;
};

struct Size {
    int w, h;
};

// Equality and printing let EXPECT_EQ compare two sizes and show them as 480x270 when they differ.
bool operator==(const Size& a, const Size& b) { return a.w == b.w && a.h == b.h; }
std::ostream& operator<<(std::ostream& os, const Size& s) { return os << s.w << "x" << s.h; }

Size sizeOf(const RenderTarget& t) { return {t.width, t.height}; }

// One output size, amount and kind with the targets expected from them. `reductions` is never
// empty, since its last entry is also the expected size of the blur output.
struct ChainCase {
    int W, H;
    float amount;
    CensorType type;
    int factor;
    std::vector<Size> reductions;  // reduce targets made, in pass order
    std::vector<Size> levels;      // pyramid levels made ("Gaussian" only)
};

std::string describe(const ChainCase& c) {
    return std::to_string(c.W) + "x" + std::to_string(c.H) + " amount " + std::to_string(c.amount) + " " +
           optionName(c.type);
}

}  // namespace

// The values fit the smaller of W / 1920 and H / 1080, held at 1 from below: 7680x1080 gives
// min(4, 1) = 1, 2880x5000 gives min(1.5, 4.63) = 1.5, and 1280x720 gives 0.67, raised to 1.
TEST(CensorBlurFactors, ReferenceScaleFollowsOutputSize) {
    EXPECT_FLOAT_EQ(censorReferenceScale(1920, 1080), 1.0f);
    EXPECT_FLOAT_EQ(censorReferenceScale(1280, 720), 1.0f);
    EXPECT_NEAR(censorReferenceScale(3840, 2160), 2.0f, 1e-4f);
    // A wide output counts by its height, a tall one by its width.
    EXPECT_NEAR(censorReferenceScale(7680, 1080), 1.0f, 1e-3f);
    EXPECT_NEAR(censorReferenceScale(2880, 5000), 1.5f, 1e-4f);
}

// The limit is on the radius divided by the reference scale: at scale 2, 47.9 counts as 23.95 and
// stays at 2, while 48 counts as 24 and gets 4. However large the radius, "Gaussian" goes no
// further than 4, as the last line shows.
TEST(CensorBlurFactors, GaussianSwitchesToFourAtTwentyFourReferencePixels) {
    EXPECT_EQ(censorReductionFactor(CensorType::Gaussian, 23.9f, 1920, 1.0f), 2);
    EXPECT_EQ(censorReductionFactor(CensorType::Gaussian, 24.0f, 1920, 1.0f), 4);
    EXPECT_EQ(censorReductionFactor(CensorType::Gaussian, 47.9f, 3840, 2.0f), 2);
    EXPECT_EQ(censorReductionFactor(CensorType::Gaussian, 48.0f, 3840, 2.0f), 4);
    EXPECT_EQ(censorReductionFactor(CensorType::Gaussian, 1000.0f, 3840, 1.0f), 4);
}

// The factor starts at 2 and doubles while R / F is above 12 and the width stays at least 64 after
// the doubling. For R 48.1: 24.05 leads to 4, 12.025 leads to 8, and 6.01 stops there. For width
// 512 the width decides: 512 / 8 is exactly 64 and allowed, 512 / 16 is 32 and not.
TEST(CensorBlurFactors, OtherKindsDoubleWhileTheRadiusExceedsTwelveReducedPixels) {
    struct Row {
        float R, W;
        int F;
    } rows[] = {
        {24.0f, 1920, 2},   // 12 reduced pixels is not more than 12
        {24.1f, 1920, 4},   {48.1f, 1920, 8}, {96.1f, 1920, 16},
        {1000.0f, 1920, 16},  // at most three doublings
        {1000.0f, 256, 4},    // 256 / 4 is still 64 pixels: one doubling
        {1000.0f, 255, 2},    // 255 / 4 is less than 64: none
        {1000.0f, 512, 8},
    };
    // All six kinds share one rule, so each row must hold for each of them.
    for (const Row& row : rows)
        for (CensorType type : {CensorType::Box, CensorType::LensBokeh, CensorType::Zoom, CensorType::Motion,
                                CensorType::Spin, CensorType::FrostedGlass})
            EXPECT_EQ(censorReductionFactor(type, row.R, row.W, 1.0f), row.F) << "R " << row.R << " W " << row.W;
}

// The rows fit log2(R / F) rounded to the nearest whole number and held between 1 and 7. For R
// 24.85 and F 4 the quotient is 6.21, its log2 about 2.64, so 3 levels; R 1 and F 2 would give -1
// and is raised to 1. The upper end matches the seven pyramid slots looked at in the target test
// below.
TEST(CensorBlurFactors, PyramidLevelCount) {
    struct Row {
        float R;
        int F, N;
    } rows[] = {{1.0f, 2, 1}, {4.4f, 2, 1}, {6.1f, 2, 2}, {24.85f, 4, 3}, {116.2f, 4, 5}, {16.9f, 2, 3},
                {100000.0f, 2, 7}};
    for (const Row& row : rows)
        EXPECT_EQ(pyramidLevelCount(row.R, row.F), row.N) << "R " << row.R << " F " << row.F;
}

// Odd sizes round down, so 67 becomes 33. A size of 1 stays 1, because plain integer halving would
// give 0 and a target without texels.
TEST(CensorBlurFactors, HalvingIsIntegerAndSmallSizesBecomeOne) {
    struct Row {
        int in, out;
    } rows[] = {{67, 33}, {270, 135}, {5, 2}, {4, 2}, {3, 1}, {2, 1}, {1, 1}};
    for (const Row& row : rows)
        EXPECT_EQ(halvedSize(row.in), row.out) << row.in;
}

// The targets the chain makes show the factor, the passes and the levels it chose. The input is
// small on purpose: every size derives from the output size.
TEST_F(CensorBlurTest, MakesTheTargetsOfItsFactorAndLevels) {
    // Factors 2 and 4 take one reduction, 8 and 16 a second one from the quarter size: 1920 / 4 =
    // 480, then 240 or 120. A reduction of 1080 by 16 is 67.5 and rounds up to 68, whereas pyramid
    // levels halve downwards, 135 to 67. In the last case the width holds the factor at 4, as 300
    // / 8 is below 64.
    const std::vector<ChainCase> cases = {
        {1920, 1080, 0.35f, CensorType::Gaussian, 4, {{480, 270}}, {{240, 135}, {120, 67}, {60, 33}}},
        {1920, 1080, 0.35f, CensorType::Box, 4, {{480, 270}}, {}},
        {1920, 1080, 0.35f, CensorType::Motion, 4, {{480, 270}}, {}},
        {1920, 1080, 1.0f, CensorType::Gaussian, 4, {{480, 270}}, {{240, 135}, {120, 67}, {60, 33}, {30, 16}, {15, 8}}},
        {1920, 1080, 1.0f, CensorType::LensBokeh, 16, {{480, 270}, {120, 68}}, {}},
        {1920, 1080, 1.0f, CensorType::Spin, 16, {{480, 270}, {120, 68}}, {}},
        {1920, 1080, 0.6f, CensorType::FrostedGlass, 8, {{480, 270}, {240, 135}}, {}},
        {1280, 720, 0.35f, CensorType::Gaussian, 2, {{640, 360}}, {{320, 180}, {160, 90}, {80, 45}}},
        {1280, 720, 0.35f, CensorType::Zoom, 2, {{640, 360}}, {}},
        {1920, 1080, 0.0f, CensorType::Gaussian, 2, {{960, 540}}, {{480, 270}}},
        {1920, 1080, 0.0f, CensorType::FrostedGlass, 2, {{960, 540}}, {}},
        {3840, 2160, 0.3f, CensorType::Gaussian, 2, {{1920, 1080}}, {{960, 540}, {480, 270}, {240, 135}, {120, 67}}},
        {3840, 2160, 0.35f, CensorType::Gaussian, 4, {{960, 540}}, {{480, 270}, {240, 135}, {120, 67}, {60, 33}}},
        {300, 1200, 1.0f, CensorType::Box, 4, {{75, 300}}, {}},
    };
    const std::vector<unsigned char> picture = randomBlocks(64, 36, 4);
    const GLuint texture = testgl::makeTexture(64, 36, picture);
    for (const ChainCase& c : cases) {
        SCOPED_TRACE(describe(c));
        // Targets left from the case before would look like targets made by this one: after five
        // levels, a case with none would find them still there.
        releaseBlurBank(rig.bank);
        const float W = static_cast<float>(c.W), H = static_cast<float>(c.H);
        const float R = censorRadius(c.amount, W, H);
        // The sizes below all follow from the factor, so a wrong one stops the test here instead
        // of failing every size after it.
        ASSERT_EQ(censorReductionFactor(c.type, R, W, censorReferenceScale(W, H)), c.factor);

        const GLuint result = blur({texture, 1.0f, 1.0f, 64, 36}, W, H, c.type, R);
        ASSERT_NE(result, 0u);
        EXPECT_EQ(result, rig.bank.blurOutput.texture);
        // For "Gaussian" too the result has the size of the last reduction, not of the smallest
        // level: the chain comes back up the pyramid before it ends.
        EXPECT_EQ(sizeOf(rig.bank.blurOutput), c.reductions.back());
        for (size_t i = 0; i < 3; ++i) {
            // A framebuffer of 0 marks a slot that was never made, so the test also catches passes
            // that should not have run.
            if (i < c.reductions.size())
                EXPECT_EQ(sizeOf(rig.bank.reduceTargets[i]), c.reductions[i]) << "reduction " << i;
            else
                EXPECT_EQ(rig.bank.reduceTargets[i].framebuffer, 0u) << "reduction " << i;
        }
        for (size_t i = 0; i < 7; ++i) {
            if (i < c.levels.size())
                EXPECT_EQ(sizeOf(rig.bank.pyramidLevels[i]), c.levels[i]) << "level " << i;
            else
                EXPECT_EQ(rig.bank.pyramidLevels[i].framebuffer, 0u) << "level " << i;
        }
        // The chain must leave no program bound. Starting from -1 keeps a query that wrote nothing
        // from passing as 0.
        GLint program = -1;
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        EXPECT_EQ(program, 0);
    }
    glDeleteTextures(1, &texture);
}

// The radius of 20 is large enough to blur with, so it is the kind alone that keeps the chain from
// making targets. The bank is new from SetUp and needs no release first.
TEST_F(CensorBlurTest, KindsWithoutBlurMakeNothing) {
    const GLuint texture = testgl::makeTexture(8, 8, randomBlocks(8, 8, 2));
    for (CensorType type : {CensorType::Pixelate, CensorType::HexPixelate, CensorType::BlackBar}) {
        EXPECT_EQ(blur({texture, 1.0f, 1.0f, 8, 8}, 640, 360, type, 20.0f), 0u);
        EXPECT_EQ(rig.bank.reduceTargets[0].framebuffer, 0u);
        EXPECT_EQ(rig.bank.blurOutput.framebuffer, 0u);
    }
    glDeleteTextures(1, &texture);
}

// A chain that cannot be drawn reports why, and says so in the host log once per reason however
// often it fails: a reduction target larger than the GL allows, or a program that is gone.
TEST_F(CensorBlurTest, AChainThatCannotBeDrawnFailsAndSaysWhyOnce) {
    // Must exist before the first failing run, or the one message that run logs would be missed.
    LogCapture log;
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    const GLuint texture = testgl::makeTexture(8, 8, randomBlocks(8, 8, 2));
    const InputTexture input{texture, 1.0f, 1.0f, 8, 8};
    // Taken once and used to the end: the programs freed further down are seen as missing through
    // it, so it refers to the rig's programs and holds no copies of its own.
    BlurPrograms programs = rig.programs();
    auto run = [&](float W, CensorType type) { return renderCensorBlur(rig.bank, programs, {input, W, 8.0f, type, 1.0f}); };
    // With radius 1 both kinds reduce by 2, so four times the limit still leaves a reduction
    // target twice as wide as the GL allows.
    const float tooWide = static_cast<float>(maxSize) * 4.0f;
    // Three frames of two kinds make six failures, which must leave a single message in the log.
    for (int frame = 0; frame < 3; ++frame)
        for (CensorType type : {CensorType::Gaussian, CensorType::Box}) {
            const CensorBlurResult result = run(tooWide, type);
            EXPECT_EQ(result.texture, 0u);
            EXPECT_EQ(result.failure, BlurFailure::RenderTarget);
            // A target that could not be made leaves no framebuffer behind, so a later run does
            // not take it for a usable one.
            EXPECT_EQ(rig.bank.reduceTargets[0].framebuffer, 0u);
        }
    EXPECT_EQ(log.messages(), std::vector<std::string>{blurTargetFailedMessage});

    // Without the one-pass program only the one-pass kinds fail; without the pyramid's, "Gaussian".
    rig.blur.FreeGLResources();
    // A width of 64 reduces to 32, which fits, so from here on only the missing programs can make
    // a run fail.
    EXPECT_EQ(run(64.0f, CensorType::Box).failure, BlurFailure::Program);
    EXPECT_NE(run(64.0f, CensorType::Gaussian).texture, 0u);
    rig.dualFilter.FreeGLResources();
    EXPECT_EQ(run(64.0f, CensorType::Gaussian).failure, BlurFailure::Program);
    // "Spin" needs the program freed first, which is still gone; freeing the second one changes
    // nothing for it.
    EXPECT_EQ(run(64.0f, CensorType::Spin).failure, BlurFailure::Program);
    // Three runs failed for want of a program, across both programs, and together they add one
    // message: the count goes by reason, not by program or kind.
    EXPECT_EQ(log.messages(), (std::vector<std::string>{blurTargetFailedMessage, blurProgramMissingMessage}));
    glDeleteTextures(1, &texture);
}

// Only the used part of the host texture is read: what lies beyond maxU, maxV never shows. (The
// picture fills the output, as it does in the host; the first taps reach half a texel past the
// used part only when the output is larger than the picture.)
TEST_F(CensorBlurTest, ReadsOnlyTheUsedPartOfTheInput) {
    const int texW = 512, texH = 256, picW = 400, picH = 200;
    std::vector<unsigned char> rgba(static_cast<size_t>(texW) * texH * 4);
    for (int y = 0; y < texH; ++y)
        for (int x = 0; x < texW; ++x) {
            unsigned char* p = &rgba[(static_cast<size_t>(y) * texW + x) * 4];
            // Green inside the picture, red beyond it. Blurring a flat colour gives the same
            // colour, so any rise in red must come from texels outside the used part.
            const bool used = x < picW && y < picH;
            p[0] = used ? 40 : 255;
            p[1] = used ? 200 : 0;
            p[2] = used ? 40 : 0;
            p[3] = 255;
        }
    const GLuint texture = testgl::makeTexture(texW, texH, rgba);
    // maxU and maxV are both 0.78125, from 400 / 512 and 200 / 256.
    const InputTexture input{texture, static_cast<float>(picW) / texW, static_cast<float>(picH) / texH, picW, picH};
    for (CensorType type : optionValues<CensorType>()) {
        if (!needsBlurChain(type))
            continue;
        SCOPED_TRACE(optionName(type));
        releaseBlurBank(rig.bank);
        // The full amount spreads the taps widely, so many of them would cross the picture's edge
        // if nothing held them back.
        const GLuint result = blur(input, picW, picH, type, censorRadius(1.0f, picW, picH));
        ASSERT_NE(result, 0u);
        const RenderTarget& out = rig.bank.blurOutput;
        const std::vector<unsigned char> pixels = testgl::readPixels(out.framebuffer, 0, 0, out.width, out.height);
        // The red channel alone tells: it is 40 inside and 255 outside, so a share of 2 percent
        // from outside lifts it by about 4, past the tolerance of 2 left for rounding.
        int worst = 0;
        for (size_t i = 0; i < pixels.size(); i += 4)
            worst = std::max(worst, std::abs(pixels[i] - 40));
        EXPECT_LE(worst, 2);
    }
    glDeleteTextures(1, &texture);
}

namespace {

// "Lens Bokeh" and "Spin" written plainly, with cos and sin at every tap; the effect's shader
// turns a direction from tap to tap instead and must give the same picture.
const char* const plainSpiralAndSpin = R"(
in vec2 uv;
out vec4 fragColor;
uniform sampler2D uTex;
uniform vec2 uRes;
uniform int uType;
uniform float uR;
uniform vec2 uCenter;
void main() {
    vec2 asp = vec2(1.0 / uRes.x, 1.0 / uRes.y);
    vec4 s = vec4(0.0);
    float wsum = 0.0;
    if (uType == CENSOR_TYPE_LENS_BOKEH) {
        for (int i = 0; i < 48; i++) {
            float fi = float(i) + 0.5;
            float r = sqrt(fi / 48.0) * uR;
            float a = fi * 2.39996323;
            vec4 c = texture(uTex, uv + vec2(cos(a), sin(a)) * r * asp);
            float w = 1.0 + 6.0 * pow(max(c.r, max(c.g, c.b)), 4.0);
            s += c * w;
            wsum += w;
        }
    } else {
        vec2 p = uv * uRes - uCenter * uRes;
        for (int i = 0; i < 24; i++) {
            float t = float(i) / 23.0 - 0.5;
            float a = t * uR / max(length(p), 1.0);
            vec2 q = rot2(p, clamp(a, -1.2, 1.2));
            s += texture(uTex, (q + uCenter * uRes) / uRes);
            wsum += 1.0;
        }
    }
    fragColor = s / max(wsum, 1e-4);
}
)";

}  // namespace

// Draws the same source with both shaders at the same settings and compares every channel. The
// reduction passes are left out, so a difference can only come from the two ways of placing and
// weighing the taps.
TEST_F(CensorBlurTest, SpiralAndSpinMatchTheirPlainFormulas) {
    ffglex::FFGLShader plain;
    // The plain source uses rot2 and the CENSOR_TYPE names without declaring them, so it builds
    // only through a helper that supplies them.
    ASSERT_TRUE(buildProgram(plain, plainSpiralAndSpin));
    const int w = 240, h = 136;
    const GLuint source = testgl::makeTexture(w, h, randomBlocks(w, h, 3));
    RenderTarget reference;
    ASSERT_TRUE(reference.ensure(w, h, GL_RGBA8));
    ASSERT_TRUE(rig.bank.blurOutput.ensure(w, h, GL_RGBA8));

    // Both programs go through the same state and uniforms. The plain one declares neither uAng
    // nor uSeed; GL ignores a value set for a uniform the program lacks.
    auto draw = [&](ffglex::FFGLShader& program, const RenderTarget& into, CensorType type, float R) {
        glUseProgram(program.GetGLID());
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, source);
        program.Set("uTex", 0);
        // Tap distances are measured in pixels of this size, not of the 240x136 target, so R 12
        // reaches 12 / 960 of the width, or 3 target texels.
        program.Set("uRes", 960.0f, 540.0f);
        program.Set("uType", static_cast<int>(type));
        program.Set("uR", R);
        program.Set("uAng", 0.0f);
        program.Set("uCenter", 0.5f, 0.5f);
        program.Set("uSeed", 0.0f);
        glBindFramebuffer(GL_FRAMEBUFFER, into.framebuffer);
        glViewport(0, 0, w, h);
        ffglex::drawScreenQuad(rig.quad);
        glUseProgram(0);
        return testgl::readPixels(into.framebuffer, 0, 0, w, h);
    };
    // Radii up to where most of the spin's taps sit at the 1.2 radian limit.
    for (CensorType type : {CensorType::LensBokeh, CensorType::Spin})
        for (float R : {1.0f, 12.0f, 60.0f, 400.0f}) {
            // At R 400 a point 100 pixels from the centre would turn 0.5 * 400 / 100 = 2 radians
            // at the last tap and is held at 1.2, so the limit is compared as well.
            const auto expected = draw(plain, reference, type, R);
            const auto actual = draw(rig.blur, rig.bank.blurOutput, type, R);
            int worst = 0;
            for (size_t i = 0; i < expected.size(); ++i)
                worst = std::max(worst, std::abs(expected[i] - actual[i]));
            // One step of 255 is allowed for the rounding that turning a direction from tap to tap
            // gathers.
            EXPECT_LE(worst, 1) << optionName(type) << " R " << R;
        }
    // The reference target and the plain program belong to this test and not to the rig, so
    // TearDown does not free them.
    reference.release();
    plain.FreeGLResources();
    glDeleteTextures(1, &source);
}
