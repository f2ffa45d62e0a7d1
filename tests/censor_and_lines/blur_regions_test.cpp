// The blur chain drawn only where the composite takes it gives the frame of the chain drawn
// everywhere, pixel for pixel.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/blur_regions.h"
#include "render/composite_pass.h"
#include "render/composite_tiled.h"
#include "tests/censor_and_lines/effect_rig.h"

namespace {

struct Box {
    float x0, y0, x1, y1;
    float presence = 1.0f;
};

// A look of the composite, as far as it decides where the mask reaches.
struct Look {
    const char* name;
    FrameShape shape;
    bool labels;
    float padding, thickness, cornerRound;
};

const Look looks[] = {
    {"rectangle, labels", FrameShape::Rectangle, true, 0.0f, 2.0f, 0.0f},
    {"rounded rectangle, padding -6", FrameShape::Rectangle, false, -6.0f, 1.0f, 1.0f},
    // A long ellipse's soft edge reaches far beyond its box along the long axis.
    {"ellipse", FrameShape::Ellipse, true, 0.0f, 4.0f, 0.0f},
    {"heart", FrameShape::Heart, false, 0.0f, 2.0f, 0.0f},
};

// Boxes in a W x H output: across each corner and edge, one small, one long and one long and thin
// inside, one without presence, two overlapping.
std::vector<Box> boxesFor(float W, float H) {
    return {{-20.0f, -15.0f, 40.0f, 30.0f},
            {W - 25.0f, H - 30.0f, W + 10.0f, H + 12.0f},
            {W * 0.5f - 3.0f, H - 9.0f, W * 0.5f + 3.0f, H + 3.0f},
            {-8.0f, H * 0.4f, 12.0f, H * 0.55f},
            {W * 0.3f, H * 0.45f, W * 0.3f + 5.0f, H * 0.45f + 4.0f},
            {W * 0.55f, H * 0.2f, W * 0.95f, H * 0.3f},
            {W * 0.1f, H * 0.08f, W * 0.5f, H * 0.08f + 5.0f},
            {W * 0.6f, H * 0.6f, W * 0.7f, H * 0.75f, 0.0f},
            {W * 0.15f, H * 0.65f, W * 0.3f, H * 0.8f},
            {W * 0.25f, H * 0.7f, W * 0.4f, H * 0.9f}};
}

BoxLayout layoutOf(const std::vector<Box>& boxes) {
    BoxLayout layout;
    layout.count = static_cast<int>(boxes.size());
    for (size_t i = 0; i < boxes.size(); ++i) {
        const Box& b = boxes[i];
        const float box[4] = {b.x0, b.y0, b.x1, b.y1};
        const float info[4] = {static_cast<float>(i + 1), 0.0f, b.presence, 0.0f};
        std::copy(box, box + 4, layout.boxes + 4 * i);
        std::copy(info, info + 4, layout.info + 4 * i);
    }
    return layout;
}

// An output W x H drawn at (x, y) of a larger target, from a picture in the lower-left corner of a
// texture that may be larger than it.
struct Output {
    const char* name;
    int W, H;
    int x, y;
    int textureW, textureH;
    std::vector<float> amounts;
    int looks;  // the first this many of `looks`
};

class BlurRegionsTest : public GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        ASSERT_TRUE(rig.build());
        ASSERT_TRUE(initialiseCompositeVariants(variants, fs_composite, fs_copy));
    }
    void TearDown() override {
        output.release();
        releaseCompositeVariants(variants);
        rig.release();
    }

    // Every target of the chain filled with a colour no blur of the picture makes, so that any
    // texel the chain reads without having drawn it this frame shows in the result.
    void spoilBank() {
        auto spoil = [](const RenderTarget& t) {
            if (!t.framebuffer)
                return;
            glBindFramebuffer(GL_FRAMEBUFFER, t.framebuffer);
            glClearColor(1.0f, 0.0f, 1.0f, 0.5f);
            glClear(GL_COLOR_BUFFER_BIT);
        };
        for (const RenderTarget& t : rig.bank.reduceTargets)
            spoil(t);
        for (const RenderTarget& t : rig.bank.pyramidLevels)
            spoil(t);
        spoil(rig.bank.blurOutput);
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }

    // The chain, then the composite as the effect draws it into the output's viewport; the whole
    // output read back.
    std::vector<unsigned char> frame(const Output& out, const InputTexture& input, const BoxLayout& layout,
                                     const CompositeUniforms& uniforms, CensorType kind, float R, bool restricted) {
        CensorBlurRequest request(input, static_cast<float>(out.W), static_cast<float>(out.H), kind, R);
        if (restricted)
            request.coverage = censorCoverage(layout, uniforms);
        BlurPrograms programs = rig.programs();
        const CensorBlurResult blur = renderCensorBlur(rig.bank, programs, request);
        EXPECT_NE(blur.texture, 0u);
        CompositeUniforms u = uniforms;
        useCensorBlur(u, blur);
        glBindFramebuffer(GL_FRAMEBUFFER, output.framebuffer);
        glClearColor(0.2f, 0.3f, 0.4f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glViewport(out.x, out.y, out.W, out.H);
        tileComposite(layout, boxReachLook(u), out.W, out.H, compositeTileSize, tiling);
        drawCompositeTiled(variants, rig.quad, tiling, u, input.handle, blur.texture);
        return testgl::readPixels(output.framebuffer, 0, 0, output.width, output.height);
    }

    EffectRig rig;
    CompositeVariants variants;
    CompositeTiling tiling;
    RenderTarget output;
};

// Where two frames differ: the count and the first pixel.
std::string difference(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b, int width) {
    size_t count = 0, first = 0;
    for (size_t i = 0; i < a.size(); i += 4)
        if (a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2] || a[i + 3] != b[i + 3])
            if (count++ == 0)
                first = i / 4;
    if (count == 0)
        return "";
    return std::to_string(count) + " pixels differ, the first at (" + std::to_string(first % width) + ", " +
           std::to_string(first / width) + ")";
}

bool spoiled(const RenderTarget& t, int x, int y) {
    const std::vector<unsigned char> p = testgl::readPixels(t.framebuffer, x, y, 1, 1);
    return p[0] == 255 && p[1] == 0 && p[2] == 255 && p[3] == 128;
}

}  // namespace

TEST_F(BlurRegionsTest, DrawingOnlyWhereTheCompositeTakesTheBlurChangesNoPixel) {
    const std::vector<Output> outputs = {
        {"480x270", 480, 270, 0, 0, 480, 270, {0.0f, 0.1f, 0.35f, 1.0f}, 4},
        // Odd sizes, a viewport off the target's corner and a padded texture.
        {"501x283 at (13, 7), texture 512x512", 501, 283, 13, 7, 512, 512, {0.2f, 0.7f}, 3},
        // Large enough for every reduction factor up to 16.
        {"1600x900", 1600, 900, 0, 0, 1600, 900, {1.0f}, 3},
        // Boxes far apart on a frame whose smallest level is a few texels across, each traced on its own.
        {"1280x720", 1280, 720, 0, 0, 1280, 720, {0.35f}, 1},
    };
    for (const Output& out : outputs) {
        SCOPED_TRACE(out.name);
        ASSERT_TRUE(output.ensure(out.x + out.W + 9, out.y + out.H + 5, GL_RGBA8));
        // The picture, with a loud colour beyond it in the texture.
        std::vector<unsigned char> texels = randomBlocks(out.textureW, out.textureH, 5);
        for (int y = 0; y < out.textureH; ++y)
            for (int x = 0; x < out.textureW; ++x)
                if (x >= out.W || y >= out.H) {
                    unsigned char* p = &texels[(static_cast<size_t>(y) * out.textureW + x) * 4];
                    p[0] = 0;
                    p[1] = 255;
                    p[2] = 0;
                }
        const GLuint texture = testgl::makeTexture(out.textureW, out.textureH, texels);
        const InputTexture input{texture, static_cast<float>(out.W) / out.textureW,
                                 static_cast<float>(out.H) / out.textureH, static_cast<uint32_t>(out.W),
                                 static_cast<uint32_t>(out.H)};
        FrameValues values;
        values.input = input;
        values.width = static_cast<float>(out.W);
        values.height = static_cast<float>(out.H);
        values.scale = resolutionScale(values.height);
        const BoxLayout layout = layoutOf(boxesFor(values.width, values.height));
        // See-through graphics: the censored picture shows under every outline and label.
        const FrameColors colors{{1, 0.85f, 0, 0.4f}, {0.2f, 0.95f, 0.85f, 0.4f}, {1, 1, 1, 1}};

        for (int l = 0; l < out.looks; ++l)
            for (float amount : out.amounts)
                for (CensorType kind : optionValues<CensorType>()) {
                    if (!needsBlurChain(kind))
                        continue;
                    const Look& look = looks[l];
                    SCOPED_TRACE(std::string(look.name) + ", amount " + std::to_string(amount) + ", " +
                                 optionName(kind));
                    CompositeLook composite;
                    composite.shape = look.shape;
                    composite.fit = ShapeFit::Stretch;
                    composite.labels = look.labels;
                    composite.padding = look.padding;
                    composite.thickness = look.thickness;
                    composite.cornerRound = look.cornerRound;
                    composite.censor = CensorMode::InsideBoxes;
                    composite.censorType = kind;
                    values.censorRadius = censorRadius(amount, values.width, values.height);
                    const CompositeUniforms uniforms = compositeUniforms(layout, colors, composite, values, 0.5f);

                    const auto everywhere = frame(out, input, layout, uniforms, kind, values.censorRadius, false);
                    spoilBank();
                    const auto restricted = frame(out, input, layout, uniforms, kind, values.censorRadius, true);
                    EXPECT_EQ(difference(everywhere, restricted, output.width), "");
                }
        glDeleteTextures(1, &texture);
    }
}

// One small box in the middle: the chain draws around it and nowhere near the corners.
TEST_F(BlurRegionsTest, TheChainLeavesAloneWhatTheCompositeDoesNotTake) {
    const Output out{"480x270", 480, 270, 0, 0, 480, 270, {0.35f}, 1};
    ASSERT_TRUE(output.ensure(out.W, out.H, GL_RGBA8));
    const GLuint texture = testgl::makeTexture(out.W, out.H, randomBlocks(out.W, out.H, 5));
    const InputTexture input{texture, 1.0f, 1.0f, 480, 270};
    FrameValues values;
    values.input = input;
    values.width = 480.0f;
    values.height = 270.0f;
    values.censorRadius = censorRadius(0.35f, values.width, values.height);
    const BoxLayout layout = layoutOf({{220, 120, 260, 150}});
    for (CensorType kind : optionValues<CensorType>()) {
        if (!needsBlurChain(kind))
            continue;
        SCOPED_TRACE(optionName(kind));
        CompositeLook look;
        look.censor = CensorMode::InsideBoxes;
        look.censorType = kind;
        const CompositeUniforms uniforms = compositeUniforms(layout, {}, look, values, 0.0f);
        frame(out, input, layout, uniforms, kind, values.censorRadius, false);
        spoilBank();
        frame(out, input, layout, uniforms, kind, values.censorRadius, true);
        for (const RenderTarget* t : {&rig.bank.reduceTargets[0], &rig.bank.blurOutput}) {
            EXPECT_TRUE(spoiled(*t, 0, 0));
            EXPECT_TRUE(spoiled(*t, t->width - 1, t->height - 1));
            EXPECT_FALSE(spoiled(*t, t->width / 2, t->height / 2));
        }
    }
    glDeleteTextures(1, &texture);
}

TEST(BlurCoverage, OutsideTheBoxesTheChainDrawsEverywhere) {
    BoxLayout layout = layoutOf({{10, 10, 20, 20}});
    CompositeUniforms uniforms;
    uniforms.censor = static_cast<int>(CensorMode::OutsideBoxes);
    EXPECT_TRUE(censorCoverage(layout, uniforms).everywhere);
    uniforms.censor = static_cast<int>(CensorMode::InsideBoxes);
    EXPECT_FALSE(censorCoverage(layout, uniforms).everywhere);
    // A box whose edges are not numbers bounds nothing.
    layout.boxes[2] = std::nanf("");
    EXPECT_TRUE(censorCoverage(layout, uniforms).everywhere);
}
