// The prelude's shape catalogue, evaluated on the GPU at exact points by a probe program that writes
// sdShape into a float target.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ffgl/ffglex/ffgl_screen_quad.h"
#include "ffgl/ffglex/ffgl_shader.h"
#include "render/build_program.h"
#include "render/render_target.h"
#include "tests/support/gl_test.h"
#include "track/options.h"

namespace {

// Evaluates the shader function sdShape on the GPU and compares its signed distances with known
// geometry: negative inside, positive outside, zero on the outline. A test passes a list of points
// to distances(), which uploads them as a uniform array, draws a one-row float target with one
// pixel per point and reads the row back. A table of facts drives the check of the whole
// catalogue. The other tests cover exact distances, the two fit modes, a box without width and
// shape indexes out of range.
constexpr int maxProbes = 64;

// Pixel i has gl_FragCoord.x = i + 0.5, which truncates to i, so column i holds the distance for
// point i in its red channel. The array length is written out in the shader text and must be kept
// equal to maxProbes by hand.
const char* probeBody = R"(
out vec4 fragColor;
uniform vec2 uPoints[64];
uniform vec2 uHalf;
uniform int uShape;
uniform int uFit;
void main() {
    fragColor = vec4(sdShape(uPoints[int(gl_FragCoord.x)], uHalf, uShape, uFit), 0.0, 0.0, 1.0);
}
)";

// Serves both as a position relative to the box centre, with y up, and as a pair of half sizes.
struct P {
    float x, y;
};

class ShapeCatalogue : public GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        ASSERT_TRUE(buildProgram(program, probeBody));
        ASSERT_TRUE(ffglex::initialiseScreenQuad(quad));
        // A float format is needed because distances are negative inside a shape and run to
        // hundreds outside; a normalised 8-bit target would clamp them to 0..1.
        ASSERT_TRUE(target.ensure(maxProbes, 1, GL_RGBA32F));
    }
    void TearDown() override {
        program.FreeGLResources();
        ffglex::releaseScreenQuad(quad);
        target.release();
    }

    // sdShape at each point, for a box of half size (hx, hy) centred on the origin.
    std::vector<float> distances(FrameShape shape, ShapeFit fit, P half, const std::vector<P>& points) {
        // Sized for the whole uniform array, so points may hold at most maxProbes entries. Unused
        // slots stay at the origin; their pixels are drawn too but never copied to the result.
        std::vector<float> packed(2 * maxProbes, 0.0f);
        for (size_t i = 0; i < points.size(); ++i) {
            packed[2 * i] = points[i].x;
            packed[2 * i + 1] = points[i].y;
        }
        glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
        glViewport(0, 0, maxProbes, 1);
        // The program must be current before the uniforms are set, since glUniform calls act on
        // the program in use.
        glUseProgram(program.GetGLID());
        // The count is in vec2 elements, not floats: 64 elements take the 128 floats of packed.
        glUniform2fv(program.FindUniform("uPoints"), maxProbes, packed.data());
        program.Set("uHalf", half.x, half.y);
        // The shader receives the plain enumerator number, so the order of FrameShape has to match
        // the shader's numbering; the same holds for ShapeFit.
        program.Set("uShape", static_cast<int>(shape));
        program.Set("uFit", static_cast<int>(fit));
        ffglex::drawScreenQuad(quad);
        glUseProgram(0);
        std::vector<float> rgba(4 * maxProbes);
        // Reads from the framebuffer bound above, so the binding may only be reset afterwards.
        glReadPixels(0, 0, maxProbes, 1, GL_RGBA, GL_FLOAT, rgba.data());
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        std::vector<float> out(points.size());
        // Four floats come back per pixel and only red carries the distance, hence the stride of
        // 4.
        for (size_t i = 0; i < points.size(); ++i)
            out[i] = rgba[4 * i];
        return out;
    }
    // Costs a complete draw and read back per point, so lists of points are better passed to
    // distances().
    float distance(FrameShape shape, ShapeFit fit, P half, P point) { return distances(shape, fit, half, {point})[0]; }

    ffglex::FFGLShader program;
    ffglex::FFGLScreenQuad quad;
    RenderTarget target;
};

// Points in units of the smaller half size m (box-type shapes: of each half size) on a square box
// of half size 100.
struct ShapeFacts {
    FrameShape shape;
    std::vector<P> inside;
    std::vector<P> outside;
    // May be empty, as for the Heart, in which case only the inside and outside points are
    // checked.
    std::vector<P> outline;  // on the shape's edge: distance 0
};

// Many rows pair a point just below a vertex with neighbours at the same height. For the Triangle,
// (0, 0.76) is inside but (0.25, 0.76) is not, which an upside-down triangle would fail. Some
// outline points are edge midpoints: the Hexagon's (0.433, 0.75) lies halfway between (0, 1) and
// (0.866, 0.5). The stars' second outline points are inner corners, at radius 0.38, 0.42, 0.55 and
// 0.58 for 4, 5, 6 and 8 points.
const std::vector<ShapeFacts>& catalogueFacts() {
    // Built on the first call and shared afterwards. The order of rows is free, since each names
    // its own shape.
    static const std::vector<ShapeFacts> facts = {
        {FrameShape::Rectangle, {{0, 0}, {0.95f, 0.95f}}, {{1.05f, 0}, {0, -1.05f}}, {{1, 0}, {0, 1}, {1, 0.5f}}},
        {FrameShape::Square, {{0, 0}, {0.95f, -0.95f}}, {{1.05f, 0}, {0, 1.05f}}, {{1, 0.3f}, {-0.2f, -1}}},
        {FrameShape::Circle, {{0, 0}, {0.65f, 0.65f}}, {{0.75f, 0.75f}, {1.05f, 0}}, {{1, 0}, {0, -1}, {0.6f, 0.8f}}},
        {FrameShape::Ellipse, {{0, 0}, {0.65f, 0.65f}}, {{0.75f, 0.75f}}, {{1, 0}, {0, 1}}},
        // Vertex up at 0.84, base corners at (+-0.97, -0.84).
        {FrameShape::Triangle,
         {{0, 0}, {0, 0.76f}, {0.8f, -0.8f}, {-0.8f, -0.8f}},
         {{0.25f, 0.76f}, {-0.25f, 0.76f}, {0, -0.9f}},
         {{0, 0.84f}}},
        {FrameShape::Diamond,
         {{0, 0}, {0.45f, 0.45f}},
         {{0.55f, 0.55f}, {-0.6f, 0.5f}},
         {{1, 0}, {0, -1}, {0.5f, 0.5f}}},
        // Vertex up; flat bottom edge at -0.809 spanning +-0.588.
        {FrameShape::Pentagon,
         {{0, 0}, {0, 0.93f}, {0.5f, -0.78f}, {-0.5f, -0.78f}},
         {{0.25f, 0.93f}, {-0.25f, 0.93f}, {0, -0.85f}},
         {{0, 1}, {0.475528f, 0.654508f}}},
        // Vertex up; side vertices at +-0.866.
        {FrameShape::Hexagon,
         {{0, 0}, {0, 0.93f}, {0.8f, 0}},
         {{0.25f, 0.93f}, {-0.25f, 0.93f}, {0.93f, 0}},
         {{0, 1}, {0, -1}, {0.433013f, 0.75f}}},
        // Flat top edge at 0.924 spanning +-0.383.
        {FrameShape::Octagon,
         {{0, 0}, {0.3f, 0.9f}, {-0.3f, 0.9f}, {0.9f, 0.3f}},
         {{0, 0.95f}, {0.95f, 0}},
         {{0, 0.92388f}}},
        // Stars: a point straight up, concave between the points; outlines include an inner corner.
        {FrameShape::Star4,
         {{0, 0}, {0, 0.93f}, {0.93f, 0}},
         {{0.25f, 0.93f}, {-0.25f, 0.93f}, {0.57f, 0.57f}},
         {{0, 1}, {0.268701f, 0.268701f}}},
        {FrameShape::Star5,
         {{0, 0}, {0, 0.93f}},
         {{0.25f, 0.93f}, {-0.25f, 0.93f}, {0.47f, 0.65f}},
         {{0, 1}, {0.246870f, 0.339787f}}},
        {FrameShape::Star6,
         {{0, 0}, {0, 0.93f}},
         {{0.25f, 0.93f}, {-0.25f, 0.93f}, {0.4f, 0.69f}},
         {{0, 1}, {0.275f, 0.476314f}}},
        {FrameShape::Star8,
         {{0, 0}, {0, 0.93f}},
         {{0.25f, 0.93f}, {-0.25f, 0.93f}, {0.31f, 0.74f}},
         {{0, 1}, {0.221956f, 0.535850f}}},
        // Lobes up either side of a notch, tip at about -0.88.
        {FrameShape::Heart,
         {{0, 0}, {0.42f, 0.9f}, {-0.42f, 0.9f}, {0, -0.8f}},
         {{0, 0.85f}, {0.3f, -0.8f}, {0, -0.95f}},
         {}},
        {FrameShape::Cross, {{0, 0}, {0.95f, 0}, {0, -0.95f}}, {{0.5f, 0.5f}, {0.95f, 0.35f}}, {{1, 0}, {0.3f, 0.5f}}},
        // An annulus: the centre is the hole.
        {FrameShape::Ring, {{0.78f, 0}, {0, -0.78f}}, {{0, 0}, {0.5f, 0}, {1.05f, 0}}, {{1, 0}, {0, 0.56f}}},
        // Shaft from -1 to 0, head from 0 to the tip at +1.
        {FrameShape::Arrow,
         {{-0.5f, 0}, {0.9f, 0}, {0.1f, 0.6f}, {0.1f, -0.6f}},
         {{-0.5f, 0.6f}, {-0.1f, 0.6f}, {1.05f, 0}},
         {{1, 0}, {-1, 0}, {-0.5f, 0.24f}}},
        // Full width at the bottom, 0.55 of it at the top.
        {FrameShape::Trapezoid,
         {{0, 0}, {0.9f, -0.9f}, {-0.9f, -0.9f}, {0.5f, 0.9f}},
         {{0.9f, 0.9f}, {-0.9f, 0.9f}},
         {{0.55f, 1}, {1, -1}, {0, 1}}},
        // Top edge spans -0.5..1, bottom edge -1..0.5: leans right.
        {FrameShape::Parallelogram,
         {{0, 0}, {0.9f, 0.9f}, {-0.9f, -0.9f}},
         {{-0.9f, 0.9f}, {0.9f, -0.9f}},
         {{1, 1}, {-1, -1}}},
        {FrameShape::RoundedRect,
         {{0, 0}, {0.95f, 0}, {0.85f, 0.85f}},
         {{0.97f, 0.97f}, {1.05f, 0}},
         {{1, 0}, {0, -1}}},
        {FrameShape::Astroid, {{0, 0}, {0.9f, 0}, {0, 0.9f}}, {{0.4f, 0.4f}, {1.05f, 0}}, {{1, 0}, {0, -1}}},
    };
    return facts;
}

TEST_F(ShapeCatalogue, EveryShapeHasItsInsideOutsideAndOutline) {
    // With a square box both half sizes equal the smaller one, so a single factor scales the
    // points of every row, whichever unit the row uses.
    const float m = 100.0f;
    // Fails when a shape is added to FrameShape without a row of facts.
    ASSERT_EQ(catalogueFacts().size(), static_cast<size_t>(optionCount<FrameShape>()));
    for (const ShapeFacts& f : catalogueFacts()) {
        SCOPED_TRACE(optionName(f.shape));
        std::vector<P> points;
        // The order of the groups must match the three loops below, which walk the results with
        // one running index.
        for (const auto* group : {&f.inside, &f.outside, &f.outline})
            for (P p : *group)
                points.push_back({p.x * m, p.y * m});
        const std::vector<float> d = distances(f.shape, ShapeFit::KeepRatio, {m, m}, points);
        size_t i = 0;
        for (P p : f.inside)
            EXPECT_LT(d[i++], 0.0f) << "inside at (" << p.x << ", " << p.y << ")";
        for (P p : f.outside)
            EXPECT_GT(d[i++], 0.0f) << "outside at (" << p.x << ", " << p.y << ")";
        // With a half size of 100 the tolerance is 0.0005 in the table's units, so outline points
        // need about four correct decimals.
        for (P p : f.outline)
            EXPECT_NEAR(d[i++], 0.0f, 0.05f) << "outline at (" << p.x << ", " << p.y << ")";
        // Far away everything is outside.
        for (P far : {P{0, 3 * m}, P{-3 * m, 0}, P{2.5f * m, -2.5f * m}})
            EXPECT_GT(distance(f.shape, ShapeFit::KeepRatio, {m, m}, far), 0.0f);
    }
}

// The centre is within the arrow's silhouette, yet its distance is zero because shaft and head
// meet there. That is why the Arrow row lists (-0.5, 0) and not the centre among its inside
// points.
TEST_F(ShapeCatalogue, ArrowCentreLiesOnItsOutline) {
    // The shaft ends and the head begins exactly at the box centre.
    EXPECT_NEAR(distance(FrameShape::Arrow, ShapeFit::KeepRatio, {100, 100}, {0, 0}), 0.0f, 1e-3f);
}

TEST_F(ShapeCatalogue, InteriorDistancesAreExactForTheCircleAndBox) {
    // Keep Ratio takes the smaller half size as the radius, 60, so the centre is 60 inside.
    EXPECT_NEAR(distance(FrameShape::Circle, ShapeFit::KeepRatio, {100, 60}, {0, 0}), -60.0f, 1e-3f);
    EXPECT_NEAR(distance(FrameShape::Rectangle, ShapeFit::KeepRatio, {100, 60}, {0, 0}), -60.0f, 1e-3f);
    // The point lies 130 - 100 = 30 and 100 - 60 = 40 beyond the corner, and the straight distance
    // is sqrt(900 + 1600) = 50.
    EXPECT_NEAR(distance(FrameShape::Rectangle, ShapeFit::KeepRatio, {100, 60}, {130, 100}), 50.0f, 1e-3f);
}

TEST_F(ShapeCatalogue, KeepRatioInscribesAndStretchWidens) {
    const P half{200, 100};
    // Keep Ratio: the circle stays in the centred 200 x 200 square.
    EXPECT_GT(distance(FrameShape::Circle, ShapeFit::KeepRatio, half, {150, 0}), 0.0f);
    EXPECT_LT(distance(FrameShape::Circle, ShapeFit::KeepRatio, half, {0, 90}), 0.0f);
    EXPECT_NEAR(distance(FrameShape::Circle, ShapeFit::KeepRatio, half, {100, 0}), 0.0f, 1e-3f);
    // Stretch: it spans the whole box, distances measured in the squeezed space.
    EXPECT_LT(distance(FrameShape::Circle, ShapeFit::Stretch, half, {150, 0}), 0.0f);
    // The x coordinate is scaled by 100 / 200 before measuring, so 150 becomes 75 and the distance
    // is 75 - 100 = -25, although the edge is really 50 away.
    EXPECT_NEAR(distance(FrameShape::Circle, ShapeFit::Stretch, half, {150, 0}), -25.0f, 1e-3f);
    EXPECT_NEAR(distance(FrameShape::Circle, ShapeFit::Stretch, half, {200, 0}), 0.0f, 1e-3f);
    EXPECT_GT(distance(FrameShape::Square, ShapeFit::KeepRatio, half, {150, 0}), 0.0f);
    EXPECT_LT(distance(FrameShape::Square, ShapeFit::Stretch, half, {150, 0}), 0.0f);
    // The hexagon's side vertices move from 0.866 * 100 to 0.866 * 200.
    EXPECT_GT(distance(FrameShape::Hexagon, ShapeFit::KeepRatio, half, {160, 0}), 0.0f);
    // The stretched vertex is at 0.866 * 200 = 173.2, so 160 is inside and 180 outside, while the
    // Keep Ratio vertex at 86.6 leaves 160 outside.
    EXPECT_LT(distance(FrameShape::Hexagon, ShapeFit::Stretch, half, {160, 0}), 0.0f);
    EXPECT_GT(distance(FrameShape::Hexagon, ShapeFit::Stretch, half, {180, 0}), 0.0f);
}

// These shapes use both half sizes in either mode. The box is far from square, so a shape that did
// follow the fit mode would give different distances.
TEST_F(ShapeCatalogue, BoxTypeShapesIgnoreTheFitMode) {
    const P half{180, 70};
    const std::vector<P> points = {{0, 0}, {170, 60}, {-150, 20}, {60, -69}, {200, 0}, {-30, 90}, {179, -69}};
    for (FrameShape shape : {FrameShape::Rectangle, FrameShape::Ellipse, FrameShape::Diamond, FrameShape::Trapezoid,
                             FrameShape::Parallelogram, FrameShape::RoundedRect}) {
        SCOPED_TRACE(optionName(shape));
        // Compares the floats exactly, so both modes must run the same arithmetic and not merely
        // come close. A NaN would fail too, as it is unequal to itself.
        EXPECT_EQ(distances(shape, ShapeFit::KeepRatio, half, points),
                  distances(shape, ShapeFit::Stretch, half, points));
    }
}

TEST_F(ShapeCatalogue, ADegenerateBoxGivesFiniteDistances) {
    // The half width is zero, so scaling by it could divide by zero, most of all at the points
    // with x = 0. Only finiteness is required, not a particular distance.
    const std::vector<P> points = {{0, 0}, {0, 20}, {5, -40}, {-3, 60}};
    for (ShapeFit fit : optionValues<ShapeFit>())
        for (FrameShape shape : optionValues<FrameShape>())
            for (float d : distances(shape, fit, {0, 50}, points))
                EXPECT_TRUE(std::isfinite(d)) << optionName(shape) << " fit " << optionName(fit);
}

TEST_F(ShapeCatalogue, AnIndexOutsideTheCatalogueIsTheRectangle) {
    // The wide box tells the rectangle from an inscribed shape: (119, 10) is inside the rectangle
    // but outside the Square, whose half size would be 50.
    const P half{120, 50};
    const std::vector<P> points = {{0, 0}, {119, 10}, {130, 0}, {-60, -55}, {0, 49}};
    const std::vector<float> rectangle = distances(FrameShape::Rectangle, ShapeFit::KeepRatio, half, points);
    // The catalogue has 21 shapes numbered from 0, so 21 is the first number past the end and has
    // to move when a shape is added.
    for (int shape : {-1, 21, 99})
        EXPECT_EQ(distances(static_cast<FrameShape>(shape), ShapeFit::KeepRatio, half, points), rectangle) << shape;
}

}  // namespace
