/*
 * Checks how body boxes are derived, first from a frame's alpha channel and then from face boxes
 * alone. The matte tests paint blocks of cells into a zeroed frame, pass the raw pixels to
 * findMatteBodies and compare the results with cell coordinates divided by the grid size. The
 * faces vector works both ways: a face already in it can keep a body from getting a head, and new
 * heads are added to it. Boxes are fractions of the frame with y measured from the top, while
 * pixel rows are stored from the bottom up.
 */
#include <gtest/gtest.h>

#include <vector>

#include "detect/bodies.h"
#include "tests/detect/test_cascades.h"

namespace {

// An RGBA8 frame stored bottom row first, with its matte painted in 4x4 cells addressed top-down.
struct Matte {
    int32_t width, height;
    std::vector<uint8_t> rgba;

    Matte(int32_t w, int32_t h) : width(w), height(h), rgba(static_cast<size_t>(w) * h * 4, 0) {}

    // Bounds are inclusive cell indices: fillCells(5, 5, 9, 9) covers pixels 20 to 39 on both
    // axes. Nothing is clipped, so the cells must lie inside the frame, and a later call
    // overwrites the alpha of an earlier one.
    void fillCells(int32_t gx0, int32_t gy0, int32_t gx1, int32_t gy1, uint8_t alpha = 255) {
        for (int32_t y = 4 * gy0; y < 4 * (gy1 + 1); ++y)
            for (int32_t x = 4 * gx0; x < 4 * (gx1 + 1); ++x)
                rgba[(static_cast<size_t>(height - 1 - y) * width + x) * 4 + 3] = alpha;
    }
};

}  // namespace

// Cells (9, 9) and (10, 10) share just a corner. Joining diagonal neighbours would give one box of
// 10 x 10 cells instead of two of 5 x 5.
TEST(FindMatteBodies, RegionsTouchingOnlyAtACornerStaySeparate) {
    Matte matte(160, 160);  // 40 x 40 cells
    matte.fillCells(5, 5, 9, 9);
    matte.fillCells(10, 10, 14, 14);
    std::vector<Detection> faces, bodies;
    findMatteBodies(matte.rgba.data(), matte.width, matte.height, faces, bodies);
    ASSERT_EQ(bodies.size(), 2u);
    expectBox(bodies[0], 5 / 40.0f, 5 / 40.0f, 5 / 40.0f, 5 / 40.0f, Body);
    expectBox(bodies[1], 10 / 40.0f, 10 / 40.0f, 5 / 40.0f, 5 / 40.0f, Body);
    EXPECT_EQ(faces.size(), 2u);
}

// Seen from the top, the arms look like two regions until row 19 links them, so they must still
// end up as one.
TEST(FindMatteBodies, ArmsJoinedOnlyAtTheBottomAreOneRegion) {
    Matte matte(160, 160);
    matte.fillCells(5, 5, 6, 20);
    matte.fillCells(15, 5, 16, 20);
    matte.fillCells(5, 19, 16, 20);
    std::vector<Detection> faces, bodies;
    findMatteBodies(matte.rgba.data(), matte.width, matte.height, faces, bodies);
    ASSERT_EQ(bodies.size(), 1u);
    expectBox(bodies[0], 5 / 40.0f, 5 / 40.0f, 12 / 40.0f, 16 / 40.0f, Body);
    // The head is sampled from both arms' top two rows: mean column 10.5, centred at 11 cells.
    ASSERT_EQ(faces.size(), 1u);
    // Half a cell is added to the mean because a column index names the cell's left side. The
    // centre falls in the gap between the arms, so a head need not lie over foreground.
    EXPECT_NEAR(faces[0].x + 0.5f * faces[0].w, 11 / 40.0f, 1e-6f);
}

// 0.004 * 1600 is 6.4 cells, so 6 cells fall short and 7 pass.
TEST(FindMatteBodies, RegionsBelowFourThousandthsOfTheGridAreDropped) {
    Matte matte(160, 160);  // 1600 cells: the smallest kept region has 7
    matte.fillCells(2, 2, 7, 2);    // 6 cells
    matte.fillCells(20, 20, 26, 20);  // 7 cells
    std::vector<Detection> faces, bodies;
    findMatteBodies(matte.rgba.data(), matte.width, matte.height, faces, bodies);
    ASSERT_EQ(bodies.size(), 1u);
    expectBox(bodies[0], 20 / 40.0f, 20 / 40.0f, 7 / 40.0f, 1 / 40.0f, Body);
    EXPECT_EQ(faces.size(), 1u);
}

// If alpha 127 counted as foreground, the region would span the whole grid and its box would be
// the full frame.
TEST(FindMatteBodies, ForegroundNeedsAlphaOfHalfAtTheCellSample) {
    Matte matte(160, 160);
    matte.fillCells(0, 0, 39, 39, 127);
    matte.fillCells(10, 10, 19, 19, 128);
    std::vector<Detection> faces, bodies;
    findMatteBodies(matte.rgba.data(), matte.width, matte.height, faces, bodies);
    ASSERT_EQ(bodies.size(), 1u);
    expectBox(bodies[0], 0.25f, 0.25f, 0.25f, 0.25f, Body);
}

TEST(FindMatteBodies, HeadIsSampledFromTheTopRowsOfTheRegion) {
    struct Case {
        const char* name;
        int32_t width, height;  // pixels
        int32_t regionRows;
        int32_t topLeft, topRight, bodyLeft, bodyRight;  // columns of the top row and of the rest
        float meanColumn;                                 // over the head band
    };
    // The top row holds columns 4 and 5 (sum 9, 2 cells), the rows below it columns 4 to 13 (sum
    // 85, 10 cells). Two rows give 94 / 12 and three give 179 / 22, so the mean weighs cells, not
    // rows. A mean of 0 skips the check of the head's centre.
    const Case cases[] = {
        // 13 rows: only the top row; 14 rows: the top two.
        {"13 rows", 160, 160, 13, 4, 5, 4, 13, 4.5f},
        {"14 rows", 160, 160, 14, 4, 5, 4, 13, 94.0f / 12.0f},
        {"21 rows", 160, 160, 21, 4, 5, 4, 13, (9.0f + 2 * 85.0f) / 22.0f},
        {"wide grid", 240, 160, 30, 20, 25, 10, 40, 0.0f},
        {"narrow region", 160, 160, 39, 7, 7, 7, 7, 7.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t gw = c.width / 4, gh = c.height / 4, top = 1;
        Matte matte(c.width, c.height);
        matte.fillCells(c.topLeft, top, c.topRight, top);
        matte.fillCells(c.bodyLeft, top + 1, c.bodyRight, top + c.regionRows - 1);
        std::vector<Detection> faces, bodies;
        findMatteBodies(matte.rgba.data(), matte.width, matte.height, faces, bodies);
        ASSERT_EQ(bodies.size(), 1u);
        ASSERT_EQ(faces.size(), 1u);
        const Detection& body = bodies[0];
        const Detection& head = faces[0];
        // Square in cells, a 6.5th of the region's height, never wider than the region.
        const float side = std::min(c.regionRows / 6.5f, static_cast<float>(body.w * gw));
        EXPECT_NEAR(head.w * gw, side, 1e-5f);
        EXPECT_NEAR(head.h * gh, side, 1e-5f);
        EXPECT_EQ(head.y, body.y);
        EXPECT_EQ(head.kind, Face);
        if (c.meanColumn > 0.0f) {
            EXPECT_NEAR((head.x + 0.5f * head.w) * gw, c.meanColumn + 0.5f, 1e-5f);
        }
    }
}

// A face counts by its centre, which must lie strictly inside the zone. The first case centres at
// (0.375, 0.3) and blocks the head, the second at y 0.5, below the limit. The two edge cases
// centre on 0.25, which floats hold exactly, and block nothing.
TEST(FindMatteBodies, FaceInTheTopOfABodySuppressesItsHead) {
    struct Case {
        const char* name;
        Detection face;
        bool headAdded;
    };
    // The body covers x 0.25 ... 0.5 and y 0.25 ... 0.75; its top 35% ends at y 0.425.
    const Case cases[] = {
        {"face in the top", {0.325f, 0.25f, 0.1f, 0.1f, Face}, false},
        {"face lower down", {0.325f, 0.45f, 0.1f, 0.1f, Face}, true},
        {"face beside the body", {0.55f, 0.25f, 0.1f, 0.1f, Face}, true},
        {"face centred on the top edge", {0.325f, 0.0f, 0.1f, 0.5f, Face}, true},
        {"face centred on the left edge", {0.0f, 0.25f, 0.5f, 0.1f, Face}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Matte matte(160, 160);
        matte.fillCells(10, 10, 19, 29);
        std::vector<Detection> faces{c.face};
        std::vector<Detection> bodies;
        findMatteBodies(matte.rgba.data(), matte.width, matte.height, faces, bodies);
        ASSERT_EQ(bodies.size(), 1u);
        EXPECT_EQ(faces.size(), c.headAdded ? 2u : 1u);
    }
}

TEST(FindMatteBodies, AHeadFromAnEarlierRegionCountsAsAFace) {
    Matte matte(160, 160);
    // Region A, a small block, comes first in raster order; region B, a hook around it without
    // touching it, spans x 2 ... 15 and y 5 ... 30 cells, so A's head lies in B's top 35%.
    matte.fillCells(10, 5, 11, 8);
    // This arm starts at column 14 of row 5, after A's column 10 in the same row, which is what
    // puts A first. Empty columns 12 and 13 keep the two regions apart.
    matte.fillCells(14, 5, 15, 30);
    matte.fillCells(2, 29, 15, 30);
    matte.fillCells(2, 10, 3, 30);
    std::vector<Detection> faces, bodies;
    findMatteBodies(matte.rgba.data(), matte.width, matte.height, faces, bodies);
    ASSERT_EQ(bodies.size(), 2u);
    expectBox(bodies[0], 10 / 40.0f, 5 / 40.0f, 2 / 40.0f, 4 / 40.0f, Body);
    expectBox(bodies[1], 2 / 40.0f, 5 / 40.0f, 14 / 40.0f, 26 / 40.0f, Body);
    ASSERT_EQ(faces.size(), 1u);
    EXPECT_NEAR(faces[0].x + 0.5f * faces[0].w, 11 / 40.0f, 1e-6f);
}

TEST(BodiesFromFaces, ExtendBelowEachFaceClippedToTheFrame) {
    struct Case {
        const char* name;
        Detection face;
        float x, y, w, h;
    };
    const Case cases[] = {
        {"middle", {0.4f, 0.1f, 0.1f, 0.1f, Face}, 0.31f, 0.085f, 0.28f, 0.75f},
        {"left edge", {0.0f, 0.2f, 0.1f, 0.1f, Face}, 0.0f, 0.185f, 0.19f, 0.75f},
        {"right edge", {0.9f, 0.2f, 0.1f, 0.1f, Face}, 0.81f, 0.185f, 0.19f, 0.75f},
        {"near the bottom", {0.4f, 0.5f, 0.1f, 0.1f, Face}, 0.31f, 0.485f, 0.28f, 0.515f},
        {"at the top", {0.4f, 0.0f, 0.1f, 0.1f, Face}, 0.31f, 0.0f, 0.28f, 0.735f},
    };
    std::vector<Detection> faces, bodies;
    for (const Case& c : cases)
        faces.push_back(c.face);
    bodiesFromFaces(faces, bodies);
    ASSERT_EQ(bodies.size(), faces.size());
    for (size_t i = 0; i < bodies.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_NEAR(bodies[i].x, cases[i].x, 1e-6f);
        EXPECT_NEAR(bodies[i].y, cases[i].y, 1e-6f);
        EXPECT_NEAR(bodies[i].w, cases[i].w, 1e-6f);
        EXPECT_NEAR(bodies[i].h, cases[i].h, 1e-6f);
        EXPECT_EQ(bodies[i].kind, Body);
    }
}
