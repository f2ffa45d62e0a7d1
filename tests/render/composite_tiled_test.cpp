// The tiled composite pass against the one full-screen draw of the same frame: for every shape,
// style, censor kind and mode, and background, every pixel read back must be the same.
#include <algorithm>

#include "render/composite_tiled.h"
#include "tests/render/composite_fixture.h"

namespace {

// Each comparison draws the same boxes twice with the same look, colours, time and blur handle,
// once whole and once in tiles, and compares the bytes without tolerance. Tests change look,
// colors and tileSize before calling a helper; googletest builds a new fixture object per test, so
// the changes don't carry over.
class CompositeTiledTest : public CompositeTest {
protected:
    void SetUp() override {
        CompositeTest::SetUp();
        // A failed build skips the test body, but TearDown still runs; blurTexture is then 0,
        // which glDeleteTextures ignores.
        ASSERT_TRUE(variants().noBoxesUncensored.composite.shader.IsReady());
        blurTexture = testgl::makeTexture(inputSize, inputSize, gradient(200));
    }
    void TearDown() override {
        glDeleteTextures(1, &blurTexture);
        CompositeTest::TearDown();
    }

    // Built on the first call and then shared by the tests, so TearDown leaves them alone. They
    // belong to the GL context current at that first call and are usable only while it, or one
    // sharing with it, lives.
    static CompositeVariants& variants() {
        static CompositeVariants shared;
        if (!shared.noBoxesUncensored.composite.shader.IsReady())
            initialiseCompositeVariants(shared, fs_composite, fs_copy);
        return shared;
    }

    // The frame drawn by the tiled pass, read back.
    Image renderTiled(const std::vector<TestBox>& boxes, const FrameValues& frame, float time, GLuint blur) {
        const int w = static_cast<int>(frame.width), h = static_cast<int>(frame.height);
        // An EXPECT, because googletest's ASSERT macros return without a value and don't compile
        // in a function that returns an Image.
        EXPECT_TRUE(output.ensure(w, h, GL_RGBA8));
        glBindFramebuffer(GL_FRAMEBUFFER, output.framebuffer);
        glViewport(0, 0, w, h);
        const BoxLayout layout = layoutOf(boxes);
        const CompositeUniforms u = uniformsFor(layout, frame, time, blur);
        CompositeTiling tiling;
        // The reach comes from the uniforms, not from look: thickness and padding are already
        // scaled to output pixels there, so the tiles are chosen by the numbers the shader uses.
        tileComposite(layout, boxReachLook(u), w, h, tileSize, tiling);
        drawCompositeTiled(variants(), quad, tiling, u, frame.input.handle, blur);
        return Image{w, h, testgl::readPixels(output.framebuffer, 0, 0, w, h)};
    }

    void expectSameFrame(const std::vector<TestBox>& boxes, const FrameValues& frame, float time, GLuint blur) {
        const Image full = renderFrame(boxes, frame, time, blur);
        const Image tiled = renderTiled(boxes, frame, time, blur);
        // The loop below indexes both images by the first one's size, so unequal sizes must stop
        // here. The ASSERT leaves only this helper, not the calling test.
        ASSERT_EQ(full.pixels.size(), tiled.pixels.size());
        long differing = 0;
        int first = -1;
        // One step is one RGBA pixel of four bytes. At width 320, i = 12840 gives first = 3210,
        // reported as (10, 10).
        for (size_t i = 0; i < full.pixels.size(); i += 4)
            if (!std::equal(&full.pixels[i], &full.pixels[i] + 4, &tiled.pixels[i])) {
                ++differing;
                if (first < 0)
                    first = static_cast<int>(i / 4);
            }
        // The message is built only when the check fails, so at() is never called with the first =
        // -1 of a matching frame.
        EXPECT_EQ(differing, 0) << "first at (" << first % full.width << ", " << first / full.width << "): "
                                << full.at(first % full.width, first / full.width) << " drawn whole, "
                                << tiled.at(first % full.width, first / full.width) << " tiled";
    }

    // Both ways into a viewport whose corner is not the window's.
    void expectSameFrameInViewport(const std::vector<TestBox>& boxes, const FrameValues& frame, int x, int y) {
        const int w = static_cast<int>(frame.width), h = static_cast<int>(frame.height);
        const BoxLayout layout = layoutOf(boxes);
        const CompositeUniforms u = compositeUniforms(layout, colors, look, frame, 0.5f);
        std::vector<unsigned char> pictures[2];
        for (int tiled = 0; tiled < 2; ++tiled) {
            EXPECT_TRUE(output.ensure(w + 2 * x, h + 2 * y, GL_RGBA8));
            glBindFramebuffer(GL_FRAMEBUFFER, output.framebuffer);
            // glClear ignores the viewport, so the margin gets this colour too and both rounds
            // start from the same picture.
            glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            glViewport(x, y, w, h);
            if (tiled) {
                CompositeTiling tiling;
                tileComposite(layout, boxReachLook(u), w, h, tileSize, tiling);
                drawCompositeTiled(variants(), quad, tiling, u, frame.input.handle, 0);
            } else {
                drawCompositePass(program(), quad, u, frame.input.handle, 0);
            }
            // The read takes in the margins: 334 x 188 pixels for a 300 x 170 frame at (17, 9). A
            // tile rectangle placed without the viewport's corner, or running past its edge,
            // changes a margin pixel and fails the comparison.
            pictures[tiled] = testgl::readPixels(output.framebuffer, 0, 0, w + 2 * x, h + 2 * y);
        }
        EXPECT_TRUE(pictures[0] == pictures[1]);
    }

    GLuint blurTexture = 0;
    int tileSize = 32;
};

// Overlapping boxes of both kinds, faded ones, a zero-sized one and some crossing the frame's
// edges; at most five reach one tile, so every variant is used.
const std::vector<TestBox> crowd = {
    {20.5f, 30.25f, 120.5f, 110.75f, 7, 0, 1.0f}, {90, 60, 170, 150, 123, 1, 0.8f},
    {150, 20, 230, 70, 45, 0, 1.0f},              {200, 40, 330, 200, 999, 1, 0.6f},
    {-40, -20, 40, 50, 3, 0, 1.0f},               {100, 100, 100, 100, 8, 0, 1.0f},
    {110, 80, 150, 120, 12, 1, 0.0f},             {60, 10, 260, 170, 500, 0, 0.35f},
};

TEST_F(CompositeTiledTest, EveryLookDrawsTheSamePixelsAsOneFullDraw) {
    constexpr int shapes = static_cast<int>(FrameShape::Count);
    constexpr int styles = static_cast<int>(BoxStyle::Count);
    constexpr int kinds = static_cast<int>(CensorType::Count);
    constexpr int backgrounds = static_cast<int>(Background::Count);
    // Both colours fully transparent leave the boxes only their mask, which the tiles draw with
    // programs of their own; one transparent colour does not.
    struct Colours {
        const char* name;
        mire::Color face, body;
    };
    const Colours colourings[] = {
        {"both shown", {1.0f, 0.85f, 0.0f, 0.9f}, {0.2f, 0.95f, 0.85f, 1.0f}},
        {"both transparent", {1.0f, 0.85f, 0.0f, 0.0f}, {0.2f, 0.95f, 0.85f, 0.0f}},
        {"faces transparent", {1.0f, 0.85f, 0.0f, 0.0f}, {0.2f, 0.95f, 0.85f, 0.7f}},
    };
    const FrameValues frame = frameFor(320, 180);
    // 84 looks for each colouring: every pair of shape and style, every censor kind inside and
    // outside and off, every background, with the other settings turning over alongside.
    for (const Colours& colouring : colourings) {
        // i % shapes and i % styles meet in every pair only while the two counts share no factor.
        // Counts of 20 and 4 would repeat the same 20 pairs four times, so adding a shape or style
        // affects this loop.
        for (int i = 0; i < shapes * styles; ++i) {
            colors.face = colouring.face;
            colors.body = colouring.body;
            look.shape = static_cast<FrameShape>(i % shapes);
            look.style = static_cast<BoxStyle>(i % styles);
            look.censor = static_cast<CensorMode>(i % 3);
            // The kind moves on only after three looks, so it meets all three modes: i = 3, 4, 5
            // give kind 1 with modes 0, 1, 2. This needs at least 3 * kinds looks.
            look.censorType = static_cast<CensorType>((i / 3) % kinds);
            look.background = static_cast<Background>((i / 2) % backgrounds);
            // Fit changes after each full run through the shapes, so a shape comes up with both
            // fits.
            look.fit = static_cast<ShapeFit>((i / shapes) % 2);
            look.labels = i % 5 != 4;
            look.labelSize = 1.0f + (i % 3) * 0.5f;
            look.thickness = 1.0f + (i % 6);
            look.padding = -6.0f + (i % 7) * 5.0f;
            look.boxFill = (i % 4) * 0.3f;
            look.cornerRound = (i % 3) * 0.4f;
            look.dimAmount = 0.3f;
            SCOPED_TRACE(::testing::Message() << colouring.name << ", look " << i << ": shape " << i % shapes
                                              << ", style " << i % styles << ", censor " << i % 3 << "/"
                                              << (i / 3) % kinds << ", background " << (i / 2) % backgrounds);
            // Every seventh look passes no blur texture even when its kind wants one, so drawing
            // without blur is compared as well.
            const GLuint blur = needsBlurChain(look.censorType) && i % 7 != 0 ? blurTexture : 0;
            expectSameFrame(crowd, frame, 0.37f * static_cast<float>(i), blur);
        }
    }
}

TEST_F(CompositeTiledTest, EmptyFramesAndOtherSizesMatchToo) {
    struct Case {
        const char* name;
        std::vector<TestBox> boxes;
        int width, height, tile;
        float maxUV;
    };
    // 333 = 13 * 24 + 21 and 177 = 7 * 24 + 9, so the second case ends in a partial column and a
    // partial row of tiles.
    const std::vector<Case> cases = {
        {"no box", {}, 320, 180, 32, 1.0f},
        {"one box, tile not dividing the frame", {{30, 20, 90, 80, 5, 0, 1.0f}}, 333, 177, 24, 1.0f},
        {"boxes on a larger output with a padded input texture", crowd, 640, 360, 32, 0.75f},
        {"tiles larger than the frame", crowd, 320, 180, 512, 1.0f},
    };
    for (const Case& c : cases)
        for (int background = 0; background < static_cast<int>(Background::Count); ++background)
            for (CensorMode censor : {CensorMode::Off, CensorMode::InsideBoxes, CensorMode::OutsideBoxes}) {
                SCOPED_TRACE(::testing::Message() << c.name << ", background " << background << ", censor "
                                                  << static_cast<int>(censor));
                look.background = static_cast<Background>(background);
                look.censor = censor;
                look.censorType = CensorType::HexPixelate;
                look.labels = true;
                tileSize = c.tile;
                FrameValues frame = frameFor(c.width, c.height);
                frame.input.maxU = frame.input.maxV = c.maxUV;
                expectSameFrame(c.boxes, frame, 1.5f, 0);
            }
    // labels, censorType and tileSize still hold the values of the last loop round: labels on,
    // HexPixelate and 512-pixel tiles.
    look.background = Background::Dim;
    look.censor = CensorMode::OutsideBoxes;
    expectSameFrameInViewport(crowd, frameFor(300, 170), 17, 9);
}

}  // namespace
