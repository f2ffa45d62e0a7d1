// The composite shader driven with synthetic boxes on llvmpipe; every expectation is read back
// from the framebuffer.
#include <cmath>

#include "tests/render/composite_fixture.h"

namespace {

// Checks the composite shader by rendering a few boxes and probing single pixels at places where
// the expected colour can be worked out by hand. The gradient input gives away where a pixel was
// sampled, so an untouched pixel, a displaced sample and a drawn line can be told apart. Many
// tests set the face colour's alpha to 0, which removes the graphics and leaves the background or
// censor mask to be seen alone. GoogleTest builds a new fixture for each test, so settings never
// carry over between tests, but they do persist between renders inside one. W and H must equal the
// default size of render, since inputPixel assumes them.
constexpr int W = 320, H = 180;
// A 120 x 100 box centred at (160, 90): half size (60, 50).
const TestBox centreBox{100, 40, 220, 140};
const TestBox squareBox{110, 40, 210, 140};  // half size 50 at (160, 90)

// Scales alpha along with the colour, as the background modes are expected to. At (160, 90) the
// input is (128, 128, 128, 255), so a keep of 0.25 gives (32, 32, 32, 64).
Rgba scaled(const Rgba& p, float k) {
    return {static_cast<int>(std::lround(p.r * k)), static_cast<int>(std::lround(p.g * k)),
            static_cast<int>(std::lround(p.b * k)), static_cast<int>(std::lround(p.a * k))};
}

// The shader runs at pixel centres, hence the added halves. This holds only for the opaque
// gradient at W x H; tests with another input alpha call inputAt themselves.
Rgba inputPixel(int x, int y) { return inputAt(x + 0.5f, y + 0.5f, W, H); }

// --- Background modes ---------------------------------------------------------------------------

TEST_F(CompositeTest, WithoutBoxesTheBackgroundModeAloneDecides) {
    look.censor = CensorMode::OutsideBoxes;  // outside boxes: with no box nothing is censored
    look.censorType = CensorType::BlackBar;
    struct Case {
        Background mode;
        float keep;  // fraction of the input that remains
    };
    for (Case c : {Case{Background::Full, 1.0f}, Case{Background::Cutout, 0.0f}, Case{Background::Dim, 0.25f},
                   Case{Background::GraphicsOnly, 0.0f}}) {
        SCOPED_TRACE(optionName(c.mode));
        look.background = c.mode;
        const Image image = render({});
        // The first and last probes are opposite corners of the frame, so an error at the borders
        // shows too.
        for (auto [x, y] : {std::pair{0, 0}, {57, 133}, {160, 90}, {319, 179}})
            EXPECT_PRED3(near, image.at(x, y), scaled(inputPixel(x, y), c.keep), 2) << x << "," << y;
    }
}

TEST_F(CompositeTest, WithABoxTheModesSplitInsideFromOutside) {
    colors.face.a = 0.0f;  // hide the graphics: only the mask remains
    struct Case {
        Background mode;
        float insideKeep, outsideKeep;
    };
    for (Case c : {Case{Background::Full, 1, 1}, Case{Background::Cutout, 1, 0}, Case{Background::Dim, 1, 0.25f},
                   Case{Background::GraphicsOnly, 0, 0}}) {
        SCOPED_TRACE(optionName(c.mode));
        look.background = c.mode;
        const Image image = render({centreBox});
        EXPECT_PRED3(near, image.at(160, 90), scaled(inputPixel(160, 90), c.insideKeep), 2);
        // About 5 pixels in from the left edge (x = 100) and the top edge (y = 140), so the mask
        // has to fill the rectangle right into its corner, not just around the centre.
        EXPECT_PRED3(near, image.at(105, 135), scaled(inputPixel(105, 135), c.insideKeep), 2);
        EXPECT_PRED3(near, image.at(30, 90), scaled(inputPixel(30, 90), c.outsideKeep), 2);
        EXPECT_PRED3(near, image.at(250, 170), scaled(inputPixel(250, 170), c.outsideKeep), 2);
    }
}

TEST_F(CompositeTest, GraphicsOnlyKeepsTheOutlineOpaque) {
    look.background = Background::GraphicsOnly;
    const Image image = render({centreBox});
    // Pixel 100 has its centre half a pixel inside the left edge at x = 100, so it lies on the
    // line. Tolerance 0 asks for full alpha there and exact zeros elsewhere.
    EXPECT_PRED3(near, image.at(100, 90), red, 0);
    EXPECT_PRED3(near, image.at(160, 90), transparent, 0);
    EXPECT_PRED3(near, image.at(20, 20), transparent, 0);
}

// --- Presence, colour alpha, order and fill -----------------------------------------------------------

TEST_F(CompositeTest, PresenceZeroDrawsNothingAndMasksNothing) {
    // Label, fill, censor bar and tracker lines are all switched on, so any part of the shader
    // that ignored presence would alter the picture.
    look.labels = true;
    look.boxFill = 1.0f;
    look.censor = CensorMode::InsideBoxes;
    look.censorType = CensorType::BlackBar;
    look.style = BoxStyle::Tracker;
    TestBox ghost = centreBox;
    ghost.presence = 0.0f;
    const Image none = render({});
    // Compares the whole image byte for byte with a render that has no boxes at all.
    EXPECT_EQ(render({ghost}).pixels, none.pixels);
    look.background = Background::Cutout;
    const Image cut = render({ghost});
    // Cutout keeps the input inside boxes, so a ghost that still counted in the mask would leave
    // the picture here.
    EXPECT_PRED3(near, cut.at(160, 90), transparent, 0);
}

TEST_F(CompositeTest, ColourAlphaZeroHidesGraphicsButKeepsTheCensorMask) {
    look.labels = true;
    look.boxFill = 1.0f;
    look.censor = CensorMode::InsideBoxes;
    look.censorType = CensorType::BlackBar;
    colors.face.a = 0.0f;
    const Image image = render({centreBox});
    // Black at the centre proves two things: the censor still follows the box, and the
    // full-strength red fill on top of it is gone.
    EXPECT_PRED3(near, image.at(160, 90), (Rgba{0, 0, 0, 255}), 0);
    // Where the outline and label would be, only the input shows.
    EXPECT_PRED3(near, image.at(99, 90), inputPixel(99, 90), 2);
    EXPECT_PRED3(near, image.at(110, 146), inputPixel(110, 146), 2);
}

TEST_F(CompositeTest, LaterBoxesCoverEarlierOnes) {
    look.boxFill = 1.0f;
    // The boxes overlap for x from 140 to 180 and y from 60 to 140. The probe (160, 100) is in the
    // overlap and takes the colour of whichever box comes last in the list; (100, 100) is in the
    // face box alone and stays red.
    TestBox face{60, 40, 180, 140, 1, 0};
    TestBox body{140, 60, 260, 160, 2, 1};
    EXPECT_PRED3(near, render({face, body}).at(160, 100), green, 0);
    EXPECT_PRED3(near, render({body, face}).at(160, 100), red, 0);
    EXPECT_PRED3(near, render({face, body}).at(100, 100), red, 0);
}

TEST_F(CompositeTest, FillBlendsTheBoxColourOverThePicture) {
    look.boxFill = 0.5f;
    const Image image = render({centreBox});
    const Rgba in = inputPixel(160, 90);
    // Half of red (255 / 2, rounded to 128) plus half of the input. With an input of (128, 128,
    // 128) this is (192, 64, 64), and alpha stays 255.
    const Rgba want{128 + in.r / 2, in.g / 2, in.b / 2, 255};
    EXPECT_PRED3(near, image.at(160, 90), want, 2);
}

// --- Shapes and fit ------------------------------------------------------------------------------------

TEST_F(CompositeTest, KeepRatioInscribesTheShapeAndStretchFillsTheBox) {
    look.censor = CensorMode::InsideBoxes;
    look.censorType = CensorType::BlackBar;
    colors.face.a = 0.0f;
    look.shape = FrameShape::Circle;  // circle in a 240 x 100 box: radius 50 with Keep Ratio
    const TestBox wide{40, 40, 280, 140};
    const Rgba black{0, 0, 0, 255};
    look.fit = ShapeFit::KeepRatio;
    Image keep = render({wide});
    EXPECT_PRED3(near, keep.at(160, 90), black, 0);
    // The centre of this pixel is 90.5 from the middle: outside the inscribed circle of radius 50,
    // yet inside the stretched ellipse, whose half width is 120. It is the probe that separates
    // the two fits.
    EXPECT_PRED3(near, keep.at(250, 90), inputPixel(250, 90), 2);
    look.fit = ShapeFit::Stretch;
    Image stretch = render({wide});
    EXPECT_PRED3(near, stretch.at(160, 90), black, 0);
    EXPECT_PRED3(near, stretch.at(250, 90), black, 0);
    EXPECT_PRED3(near, stretch.at(160, 135), black, 0);
    // Inside the box but outside the ellipse: (110.5 / 120)² + (40.5 / 50)² is about 1.5, which is
    // above 1. Stretch must not fall back to the plain rectangle.
    EXPECT_PRED3(near, stretch.at(270, 130), inputPixel(270, 130), 2);
}

TEST_F(CompositeTest, CornerRoundMakesAStadiumOfTheRectangleOnly) {
    look.censor = CensorMode::InsideBoxes;
    look.censorType = CensorType::BlackBar;
    colors.face.a = 0.0f;
    look.cornerRound = 1.0f;
    const Image rounded = render({centreBox});
    // Full rounding gives the ends a radius of 50 around (150, 90). This pixel is about 68.6 away
    // from that point and so is cut off, while the next two, on the straight side and at the tip
    // of the left end, are 1.5 pixels inside the shape.
    EXPECT_PRED3(near, rounded.at(101, 41), inputPixel(101, 41), 2);
    EXPECT_PRED3(near, rounded.at(160, 41), (Rgba{0, 0, 0, 255}), 0);
    EXPECT_PRED3(near, rounded.at(101, 90), (Rgba{0, 0, 0, 255}), 0);

    look.shape = FrameShape::Circle;
    // cornerRound is still 1 here. The second render sets it to 0, and the two must agree in every
    // byte.
    const Image circleRounded = render({centreBox});
    look.cornerRound = 0.0f;
    EXPECT_EQ(circleRounded.pixels, render({centreBox}).pixels);
}

// --- Styles --------------------------------------------------------------------------------------

TEST_F(CompositeTest, BoxStyleDrawsTheWholeOutline) {
    const Image image = render({centreBox});
    // The line straddles the box edge: pixels 99 and 100, on either side of x = 100, are both red.
    // The last probe is a corner, where two sides meet.
    for (auto [x, y] : {std::pair{99, 90}, {100, 90}, {219, 90}, {160, 40}, {160, 139}, {100, 40}})
        EXPECT_PRED3(near, image.at(x, y), red, 0) << x << "," << y;
    EXPECT_PRED3(near, image.at(160, 90), inputPixel(160, 90), 2);
    // 5.5 pixels inside the edge, this bounds the width of the line.
    EXPECT_PRED3(near, image.at(105, 90), inputPixel(105, 90), 2);
}

TEST_F(CompositeTest, CornersStyleKeepsOnlyTheCornerPiecesOfARectangle) {
    look.style = BoxStyle::Corners;  // pieces reach 0.38 * 50 = 19 pixels from each corner
    const Image image = render({centreBox});
    // These lie within 19 pixels of a corner along a side, and between them touch all four
    // corners.
    for (auto [x, y] : {std::pair{100, 45}, {105, 40}, {219, 135}, {215, 139}, {100, 139}, {219, 40}})
        EXPECT_PRED3(near, image.at(x, y), red, 0) << x << "," << y;
    // The first four are the middles of the sides. The last two lie just past the reach of a
    // piece: (100, 62) is 22.5 pixels up from its corner and (124, 139) is 24.5 pixels along.
    for (auto [x, y] : {std::pair{100, 90}, {219, 90}, {160, 40}, {160, 139}, {100, 62}, {124, 139}})
        EXPECT_PRED3(near, image.at(x, y), inputPixel(x, y), 2) << x << "," << y;
}

TEST_F(CompositeTest, CornersStyleCutsOtherShapesIntoEightArcs) {
    look.style = BoxStyle::Corners;
    look.shape = FrameShape::Circle;
    const Image image = render({squareBox});
    for (int k = 0; k < 8; ++k) {
        // Arcs are centred on 22.5 degrees plus multiples of 45, and the gaps on the multiples
        // themselves, so each k tests one arc and one gap.
        for (float degrees : {22.5f + 45.0f * k, 45.0f * k}) {
            const float a = degrees * 3.14159265f / 180.0f;
            // 49.6 lies just inside the circle's radius of 50, on the line, and floor picks the
            // pixel containing that point. At 22.5 degrees this is pixel (205, 108).
            const int x = static_cast<int>(std::floor(160.0f + 49.6f * std::cos(a)));
            const int y = static_cast<int>(std::floor(90.0f + 49.6f * std::sin(a)));
            // Multiples of 22.5 are exact in binary floating point, so comparing the remainder
            // with zero is reliable.
            const bool arc = std::fmod(degrees, 45.0f) != 0.0f;
            if (arc)
                EXPECT_PRED3(near, image.at(x, y), red, 0) << degrees;
            else
                EXPECT_PRED3(near, image.at(x, y), inputPixel(x, y), 2) << degrees;
        }
    }
}

TEST_F(CompositeTest, TrackerStyleDrawsCornersInnerOutlineAndCrossHair) {
    look.style = BoxStyle::Tracker;
    const Image image = render({centreBox});
    // Outer corner pieces of 0.3 * 50 = 15 pixels.
    EXPECT_PRED3(near, image.at(100, 45), red, 0);
    // The middle of the left side, 50.5 pixels from the nearest corner, where the outer outline
    // must be open.
    EXPECT_PRED3(near, image.at(100, 90), inputPixel(100, 90), 2);
    // Inner outline at 0.55 of the half size (left edge x = 127), its own corner pieces at 0.9 strength.
    const Rgba in = inputPixel(126, 65);
    // 229.5 is 0.9 * 255, and the remaining tenth comes from the input. That pixel is (101, 93,
    // 128), so the expected colour is (240, 9, 13).
    const Rgba inner{static_cast<int>(std::lround(229.5f + in.r * 0.1f)), static_cast<int>(std::lround(in.g * 0.1f)),
                     static_cast<int>(std::lround(in.b * 0.1f)), 255};
    EXPECT_PRED3(near, image.at(126, 65), inner, 2);
    // Halfway up the inner left side, 27.5 pixels from its corners, so the inner outline is open
    // there as well.
    EXPECT_PRED3(near, image.at(126, 90), inputPixel(126, 90), 2);
    // Cross-hair arms of 0.12 * 50 = 6 pixels.
    for (auto [x, y] : {std::pair{160, 90}, {160, 94}, {155, 90}, {165, 90}})
        EXPECT_PRED3(near, image.at(x, y), red, 0) << x << "," << y;
    // The first two continue the arms at 10.5 and 11.5 pixels from the centre, past their end; the
    // third is off both axes.
    for (auto [x, y] : {std::pair{160, 100}, {171, 90}, {150, 80}})
        EXPECT_PRED3(near, image.at(x, y), inputPixel(x, y), 2) << x << "," << y;
}

TEST_F(CompositeTest, TrackerStyleOnACircleKeepsTheWholeInnerCircle) {
    look.style = BoxStyle::Tracker;
    look.shape = FrameShape::Circle;
    const Image image = render({squareBox});
    // The inner circle has radius 0.55 * 50 = 27.5, and the probes sit on it to the right, left,
    // top and bottom. At 0.9 strength red is at least 229, while the input's red is at most 150 at
    // these places, so 220 separates line from picture.
    for (auto [x, y] : {std::pair{187, 90}, {132, 90}, {160, 117}, {160, 62}})
        EXPECT_GT(image.at(x, y).r, 220) << x << "," << y;
    // The rectangular corner test leaves no outer arc at the top of the circle.
    EXPECT_PRED3(near, image.at(160, 139), inputPixel(160, 139), 2);
}

TEST_F(CompositeTest, DashedStyleMarchesWithTime) {
    look.style = BoxStyle::Dashed;
    const Image now = render({centreBox}, W, H, 0.0f);
    // A third of a second moves the dashes by half a period.
    const Image later = render({centreBox}, W, H, 1.0f / 3.0f);
    int lit = 0, flipped = 0, total = 0;
    // Walks along the top side, staying 10 pixels clear of both corners.
    for (int x = 110; x <= 210; ++x) {
        const bool a = near(now.at(x, 139), red, 0);
        const bool b = near(later.at(x, 139), red, 0);
        // At time 0 each pixel must be either dash or untouched picture, with no shade in between.
        EXPECT_TRUE(a || near(now.at(x, 139), inputPixel(x, 139), 2)) << x;
        lit += a;
        flipped += a != b;
        ++total;
    }
    // With 101 pixels, integer division sets the limits to 35, 75 and 80. Dashes and gaps of
    // similar length trade places after half a period, so nearly all pixels flip; the slack allows
    // for unequal lengths and cut-off dashes.
    EXPECT_GT(lit, total * 35 / 100);
    EXPECT_LT(lit, total * 75 / 100);
    EXPECT_GT(flipped, total * 80 / 100);
}

// --- Censoring -----------------------------------------------------------------------------------

TEST_F(CompositeTest, PixelateSamplesCellCentresInsideOrOutside) {
    look.censorType = CensorType::Pixelate;
    colors.face.a = 0.0f;
    FrameValues frame = frameFor(W, H);
    frame.censorRadius = 16.0f;  // cells of 16 pixels
    // Cells are counted from the frame's origin, not from the box. Pixel (175, 95) falls into cell
    // (10, 5), whose centre is (168, 88). Its red should therefore be 134, where the pixel's own
    // would be 140, well outside the tolerance.
    const auto cellCentre = [](int x, int y) {
        return inputAt((std::floor((x + 0.5f) / 16.0f) + 0.5f) * 16.0f, (std::floor((y + 0.5f) / 16.0f) + 0.5f) * 16.0f,
                       W, H);
    };
    // Probes lie far from their cell centres, so a sample at the pixel itself would show.
    look.censor = CensorMode::InsideBoxes;
    Image inside = renderFrame({centreBox}, frame);
    for (auto [x, y] : {std::pair{175, 95}, {128, 64}, {207, 111}})
        EXPECT_PRED3(near, inside.at(x, y), cellCentre(x, y), 2) << x << "," << y;
    // Outside the box. The same pixel is probed again below with the mask reversed, where it must
    // take the value of its cell centre (40, 24).
    EXPECT_PRED3(near, inside.at(47, 31), inputPixel(47, 31), 2);
    look.censor = CensorMode::OutsideBoxes;
    Image outside = renderFrame({centreBox}, frame);
    EXPECT_PRED3(near, outside.at(47, 31), cellCentre(47, 31), 2);
    EXPECT_PRED3(near, outside.at(175, 95), inputPixel(175, 95), 2);
}

TEST_F(CompositeTest, HexPixelateSamplesTheNearestHexagonCentre) {
    look.censorType = CensorType::HexPixelate;
    look.censor = CensorMode::InsideBoxes;
    colors.face.a = 0.0f;
    const Image image = render({centreBox});
    // Hexagon centres are modelled as two rectangular grids with steps of 8 and 8 * sqrt(3), the
    // second shifted by half a step both ways. c has to equal the censorRadius set in frameFor.
    const float c = 8.0f, rx = c, ry = 1.7320508f * c;
    // Behaves like mod in GLSL: floor keeps the result between 0 and m for negative v too, which
    // std::fmod would not.
    auto wrap = [](float v, float m) { return v - m * std::floor(v / m); };
    int checked = 0;
    for (int y = 50; y < 130; y += 7)
        for (int x = 110; x < 210; x += 9) {
            const float px = x + 0.5f, py = y + 0.5f;
            // The offset from the nearest centre in each grid; the shorter one wins below. For
            // pixel (110, 50) the first grid gives (2.5, 2.0) and the second (-1.5, -4.9), so the
            // sample is expected at (108, 48.5).
            const float ax = wrap(px, rx) - rx / 2, ay = wrap(py, ry) - ry / 2;
            const float bx = wrap(px - rx / 2, rx) - rx / 2, by = wrap(py - ry / 2, ry) - ry / 2;
            const float da = ax * ax + ay * ay, db = bx * bx + by * by;
            if (std::fabs(da - db) < 1.0f)
                continue;  // too close to a cell border to call
            const float cx = da < db ? px - ax : px - bx, cy = da < db ? py - ay : py - by;
            EXPECT_PRED3(near, image.at(x, y), inputAt(cx, cy, W, H), 2) << x << "," << y;
            ++checked;
        }
    // The loops visit 12 * 12 = 144 pixels. This keeps the skipping above from quietly emptying
    // the test.
    EXPECT_GT(checked, 80);
}

TEST_F(CompositeTest, BlackBarKeepsTheInputAlpha) {
    // The fixture's texture is deleted before its handle is overwritten; TearDown then deletes the
    // replacement.
    glDeleteTextures(1, &input);
    input = testgl::makeTexture(inputSize, inputSize, gradient(200));
    look.censor = CensorMode::InsideBoxes;
    look.censorType = CensorType::BlackBar;
    colors.face.a = 0.0f;
    const Image image = render({centreBox});
    // An alpha of 200 tells the input's own alpha apart from a bar that simply writes 255.
    EXPECT_PRED3(near, image.at(160, 90), (Rgba{0, 0, 0, 200}), 0);
    EXPECT_PRED3(near, image.at(20, 90), inputAt(20.5f, 90.5f, W, H, 200), 2);
}

TEST_F(CompositeTest, BlurKindsUseTheBlurTextureOnlyWhenThereIsOne) {
    // Plain white, so the size and the sampling position do not matter: the input at (160, 90) is
    // mid grey, and white there can only come from this texture.
    const GLuint blur = testgl::makeTexture(4, 4, std::vector<unsigned char>(4 * 4 * 4, 255));
    look.censor = CensorMode::InsideBoxes;
    colors.face.a = 0.0f;
    // Goes through the option list instead of naming kinds, so a kind added to it is tested as
    // soon as needsBlurChain accepts it.
    for (CensorType kind : optionValues<CensorType>()) {
        if (!needsBlurChain(kind))
            continue;
        SCOPED_TRACE(optionName(kind));
        look.censorType = kind;
        const Image blurred = render({centreBox}, W, H, 0.0f, blur);
        EXPECT_PRED3(near, blurred.at(160, 90), (Rgba{255, 255, 255, 255}), 0);
        EXPECT_PRED3(near, blurred.at(20, 90), inputPixel(20, 90), 2);
        // With handle 0 these kinds are expected to show the input unchanged, not black or an
        // unbound texture.
        const Image without = render({centreBox}, W, H, 0.0f, 0);
        EXPECT_PRED3(near, without.at(160, 90), inputPixel(160, 90), 2);
    }
    glDeleteTextures(1, &blur);
}

// --- Input texture and GL state ------------------------------------------------------------------

TEST_F(CompositeTest, OnlyThePictureAreaOfTheInputIsRead) {
    // A 128 x 128 texture whose picture is its bottom-left 64 x 32 texels (red); blue elsewhere.
    std::vector<unsigned char> rgba(128 * 128 * 4);
    for (int j = 0; j < 128; ++j)
        for (int i = 0; i < 128; ++i) {
            unsigned char* p = &rgba[(static_cast<size_t>(j) * 128 + i) * 4];
            const bool picture = i < 64 && j < 32;
            p[0] = picture ? 255 : 0;
            p[2] = picture ? 0 : 255;
            p[3] = 255;
        }
    glDeleteTextures(1, &input);
    input = testgl::makeTexture(128, 128, rgba);
    FrameValues frame = frameFor(W, H);
    // 64 of 128 texels across and 32 of 128 up, as fractions of the whole texture.
    frame.input.maxU = 0.5f;
    frame.input.maxV = 0.25f;
    colors.face.a = 0.0f;
    look.censor = CensorMode::OutsideBoxes;
    look.censorType = CensorType::Pixelate;
    // Without a box nothing is censored, which tests the plain read of the input. With the box,
    // the area outside it is pixelated, which tests the sampling at cell centres.
    for (const Image& image : {renderFrame({}, frame), renderFrame({centreBox}, frame)}) {
        int leaks = 0;
        // The last pixels (and the last pixelation cells, centred on the edge) filter across the
        // picture's edge.
        for (int y = 0; y < H - 8; ++y)
            for (int x = 0; x < W - 8; ++x)
                leaks += !near(image.at(x, y), red, 0);
        // Counting gives one failure with a total instead of up to 312 * 172 separate messages.
        EXPECT_EQ(leaks, 0);
    }
}

TEST_F(CompositeTest, LeavesNoProgramTextureOrVertexArrayBound) {
    look.censor = CensorMode::InsideBoxes;
    look.censorType = CensorType::Zoom;
    const GLuint blur = testgl::makeTexture(4, 4, std::vector<unsigned char>(64, 255));
    // This test calls the pass directly, because render sets the viewport itself and reads pixels
    // back, which would disturb the state under test. The target therefore has to be prepared
    // here.
    ASSERT_TRUE(output.ensure(W, H, GL_RGBA8));
    glBindFramebuffer(GL_FRAMEBUFFER, output.framebuffer);
    // Differs from the target's size and origin on purpose, so a viewport set inside the pass
    // would be noticed.
    glViewport(3, 4, 100, 50);
    const BoxLayout layout = layoutOf({centreBox});
    const FrameValues frame = frameFor(W, H);
    drawCompositePass(program(), quad, uniformsFor(layout, frame, 0.0f, blur), frame.input.handle, blur);
    testgl::expectPassStateHandedBack();
    GLint value = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &value);
    EXPECT_EQ(value, static_cast<GLint>(output.framebuffer));
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[0], 3);
    EXPECT_EQ(viewport[3], 50);
    // Unbound only after the checks, since the pass is expected to leave the caller's framebuffer
    // in place.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteTextures(1, &blur);
}

}  // namespace
