#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "render/censor_blur.h"
#include "render/composite_pass.h"
#include "render/render_target.h"
#include "tests/censor_and_lines/effect_rig.h"

namespace {

constexpr int W = 960, H = 540;

// Steps between means of 4 x 4 cells: 16-pixel blocks keep their edges, the frosted-glass grain
// does not count as sharpness.
constexpr int cell = 4;

// One box off the centre, so "Zoom" and "Spin" (which stand still at the centre) streak inside it.
constexpr Region boxEdges{600, 40, 900, 260};
// Measured well inside and well away from the box, clear of its outline and of the blur's reach
// across the censor edge.
constexpr Region insideBox{616, 56, 884, 244};
constexpr Region outsideBox{40, 300, 400, 500};

class CensorKindsTest : public RigTest {
protected:
    CensorKindsTest() : RigTest(W, H) {}

    // The frame as the pipeline draws it: the blur chain for the kind, then the composite pass
    // with one box; returns the output read back.
    std::vector<unsigned char> censorFrame(GLuint input, CensorMode censor, CensorType kind, float amount,
                                           Region edges = boxEdges) {
        FrameValues frame;
        frame.input = {input, 1.0f, 1.0f, W, H};
        frame.width = W;
        frame.height = H;
        frame.scale = resolutionScale(H);
        frame.censorRadius = censorRadius(amount, W, H);
        BlurPrograms programs = rig.programs();
        const GLuint blurTexture = renderCensorBlur(rig.bank, programs, {frame.input, W, H, kind, frame.censorRadius}).texture;
        EXPECT_NE(blurTexture, 0u);

        BoxLayout layout;
        const float box[4] = {static_cast<float>(edges.x0), static_cast<float>(edges.y0),
                              static_cast<float>(edges.x1), static_cast<float>(edges.y1)};
        const float info[4] = {1.0f, 0.0f, 1.0f, 0.0f};
        std::copy(box, box + 4, layout.boxes);
        std::copy(info, info + 4, layout.info);
        layout.count = 1;
        CompositeLook look;
        look.labels = false;
        look.censor = censor;
        look.censorType = kind;
        const FrameColors colors{{1, 0, 0, 1}, {0, 1, 0, 1}, {1, 1, 1, 1}};
        glBindFramebuffer(GL_FRAMEBUFFER, output.framebuffer);
        glViewport(0, 0, W, H);
        CompositeUniforms uniforms = compositeUniforms(layout, colors, look, frame, 0.0f);
        useCensorBlur(uniforms, {blurTexture, BlurFailure::None});
        drawCompositePass(rig.composite, rig.quad, uniforms, input, blurTexture);
        return testgl::readPixels(output.framebuffer, 0, 0, W, H);
    }
};

}  // namespace

// At "Censor Amount" 1 the reduction alone keeps over 80 % of this contrast; every kind's own blur
// takes it below 60 %.
TEST_F(CensorKindsTest, EveryBlurKindSoftensTheCensoredSideOnly) {
    const std::vector<unsigned char> picture = randomBlocks(W, H, 16);
    const GLuint input = testgl::makeTexture(W, H, picture);
    const double sourceIn = localContrast(picture, W, insideBox, cell).total();
    const double sourceOut = localContrast(picture, W, outsideBox, cell).total();
    for (CensorType kind : optionValues<CensorType>()) {
        if (!needsBlurChain(kind))
            continue;
        SCOPED_TRACE(optionName(kind));
        const auto inside = censorFrame(input, CensorMode::InsideBoxes, kind, 1.0f);
        EXPECT_LT(localContrast(inside, W, insideBox, cell).total(), 0.6 * sourceIn) << "Inside Boxes, inside";
        EXPECT_GE(localContrast(inside, W, outsideBox, cell).total(), 0.98 * sourceOut) << "Inside Boxes, outside";
        const auto outside = censorFrame(input, CensorMode::OutsideBoxes, kind, 1.0f);
        EXPECT_GE(localContrast(outside, W, insideBox, cell).total(), 0.98 * sourceIn) << "Outside Boxes, inside";
        EXPECT_LT(localContrast(outside, W, outsideBox, cell).total(), 0.6 * sourceOut) << "Outside Boxes, outside";
    }
    glDeleteTextures(1, &input);
}

namespace {

// Spread of the light in a region: the standard deviation of x and of y, weighted by brightness.
struct Spread {
    double x = 0.0, y = 0.0;
};

Spread spreadOf(const std::vector<unsigned char>& rgba, Region r) {
    double sum = 0.0, mx = 0.0, my = 0.0, mxx = 0.0, myy = 0.0;
    for (int y = r.y0; y < r.y1; ++y)
        for (int x = r.x0; x < r.x1; ++x) {
            const double v = rgba[(static_cast<size_t>(y) * W + x) * 4];
            sum += v;
            mx += v * x;
            my += v * y;
            mxx += v * x * x;
            myy += v * y * y;
        }
    mx /= sum;
    my /= sum;
    return {std::sqrt(mxx / sum - mx * mx), std::sqrt(myy / sum - my * my)};
}

}  // namespace

// A small white square on black, censored inside a box around it: the shape the light takes
// shows each streak's direction. "Zoom" streaks along the line from the middle of the output,
// "Spin" across it, "Motion" horizontally wherever the square is.
TEST_F(CensorKindsTest, StreaksRunAlongTheirDirection) {
    enum Axis { alongX, alongY, neither };
    struct Case {
        const char* name;
        CensorType kind;
        int cx, cy;  // square centre, pixels; the output's middle is (480, 270)
        Axis streak;
    } cases[] = {
        {"Zoom right of the middle", CensorType::Zoom, 800, 270, alongX},
        {"Zoom above the middle", CensorType::Zoom, 480, 500, alongY},
        {"Spin right of the middle", CensorType::Spin, 800, 270, alongY},
        {"Spin above the middle", CensorType::Spin, 480, 500, alongX},
        {"Motion right of the middle", CensorType::Motion, 800, 270, alongX},
        {"Motion above the middle", CensorType::Motion, 480, 500, alongX},
        {"Zoom in the middle", CensorType::Zoom, 480, 270, neither},
    };
    for (const Case& c : cases) {
        const auto picture = makePicture(W, H, [&](int x, int y) {
            return std::abs(x - c.cx) < 4 && std::abs(y - c.cy) < 4 ? 255 : 0;
        });
        const GLuint input = testgl::makeTexture(W, H, picture);
        const Region box{c.cx - 100, c.cy - 100, c.cx + 100, c.cy + 100};
        const Region around{c.cx - 60, std::max(c.cy - 60, 0), c.cx + 60, std::min(c.cy + 60, H)};
        const Spread spread = spreadOf(censorFrame(input, CensorMode::InsideBoxes, c.kind, 1.0f, box), around);
        SCOPED_TRACE(c.name);
        // The reduction alone spreads the square evenly by about 5 pixels each way.
        if (c.streak == alongX)
            EXPECT_GT(spread.x, 1.6 * spread.y);
        else if (c.streak == alongY)
            EXPECT_GT(spread.y, 1.6 * spread.x);
        else
            EXPECT_LT(std::max(spread.x, spread.y), 1.2 * std::min(spread.x, spread.y));
        glDeleteTextures(1, &input);
    }
}
