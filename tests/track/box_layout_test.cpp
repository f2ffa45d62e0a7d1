/*
 * Checks how a list of targets becomes flat arrays with four floats of edges and four of info for
 * each box. Boxes go in as fractions of the frame with y running down and come out as left,
 * bottom, right and top in composition pixels with y running up. The last case checks the clamping
 * of a colour's alpha instead.
 */
#include "track/box_layout.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

Target targetAt(Box box, int id = 1, int kind = 0, float opacity = 1.0f) {
    Target t;
    t.id = id;
    t.kind = kind;
    t.smoothBox = box;
    t.box = {0.9f, 0.9f, 0.01f, 0.01f};  // the detected box is not what is drawn
    t.opacity = opacity;
    return t;
}

std::array<float, 4> boxOf(const BoxLayout& layout, int i) {
    // Box i takes four floats in a row, so box 1 is at indices 4 to 7.
    return {layout.boxes[4 * i], layout.boxes[4 * i + 1], layout.boxes[4 * i + 2], layout.boxes[4 * i + 3]};
}
std::array<float, 4> infoOf(const BoxLayout& layout, int i) {
    return {layout.info[4 * i], layout.info[4 * i + 1], layout.info[4 * i + 2], layout.info[4 * i + 3]};
}

TEST(BoxLayout, MapsTheSmoothedBoxOntoTheCompositionBottomUp) {
    const Target t = targetAt({0.25f, 0.25f, 0.5f, 0.5f});
    for (bool snap : {false, true}) {
        BoxLayout layout;
        layoutBoxes({&t}, 1920, 1080, snap, layout);
        ASSERT_EQ(layout.count, 1);
        // The bottom edge is (1 - 0.75) * 1080 = 270 and the top (1 - 0.25) * 1080 = 810. The
        // edges are whole pixels already, so snapping changes nothing.
        EXPECT_EQ(boxOf(layout, 0), (std::array<float, 4>{480, 270, 1440, 810}));
    }
    // y runs downward in the detection image: a box at the top lies high in the composition.
    const Target top = targetAt({0.0f, 0.0f, 0.5f, 0.25f});
    BoxLayout layout;
    layoutBoxes({&top}, 100, 80, false, layout);
    EXPECT_EQ(boxOf(layout, 0), (std::array<float, 4>{0, 60, 50, 80}));
}

TEST(BoxLayout, PixelSnapRoundsEachEdgeHalfUp) {
    struct Case {
        Box box;
        float W, H;
        std::array<float, 4> snapped, unsnapped;
    };
    // In the second case the top is (1 + 0.0625) * 8 = 8.5, which snaps to 9. In the third, -1.5
    // snaps to -1, where rounding away from zero would give -2. The fractions are exact in binary,
    // so plain equality works.
    const Case cases[] = {
        // 100.5 -> 101 and -0.5 -> 0 (floor(v + 0.5), not away from zero).
        {{0.5f, 0.0f, 0.25f, 0.5f}, 201, 8, {101, 4, 151, 8}, {100.5f, 4, 150.75f, 8}},
        {{-0.125f, -0.0625f, 0.5f, 0.5f}, 4, 8, {0, 5, 2, 9}, {-0.5f, 4.5f, 1.5f, 8.5f}},
        {{-0.375f, 0.0f, 0.25f, 0.25f}, 4, 4, {-1, 3, 0, 4}, {-1.5f, 3, -0.5f, 4}},
    };
    for (const Case& c : cases) {
        const Target t = targetAt(c.box);
        BoxLayout snapped, unsnapped;
        layoutBoxes({&t}, c.W, c.H, true, snapped);
        layoutBoxes({&t}, c.W, c.H, false, unsnapped);
        EXPECT_EQ(boxOf(snapped, 0), c.snapped);
        EXPECT_EQ(boxOf(unsnapped, 0), c.unsnapped);
    }
}

TEST(BoxLayout, BoxesPastTheFrameAreNotClamped) {
    const Target t = targetAt({-0.1f, 0.9f, 0.3f, 0.3f});
    BoxLayout layout;
    layoutBoxes({&t}, 1000, 100, false, layout);
    const auto b = boxOf(layout, 0);
    EXPECT_FLOAT_EQ(b[0], -100.0f);
    // The box ends at 0.9 + 0.3 = 1.2 of the height, so its bottom is (1 - 1.2) * 100 = -20, below
    // the frame.
    EXPECT_FLOAT_EQ(b[1], -20.0f);
    EXPECT_FLOAT_EQ(b[2], 200.0f);
    EXPECT_FLOAT_EQ(b[3], 10.0f);
}

TEST(BoxLayout, InfoFollowsTheDisplayOrder) {
    const Target a = targetAt({0.1f, 0.1f, 0.5f, 0.5f}, 17, 1, 0.6f);
    const Target b = targetAt({0.2f, 0.2f, 0.1f, 0.1f}, 999, 0, 0.13f);
    BoxLayout layout;
    // The smaller box with the larger id goes first: the layout must keep the order of the list
    // and not sort it. Each info entry holds id, kind, opacity and 0.
    layoutBoxes({&b, &a}, 100, 100, true, layout);
    ASSERT_EQ(layout.count, 2);
    EXPECT_EQ(infoOf(layout, 0), (std::array<float, 4>{999, 0, 0.13f, 0}));
    EXPECT_EQ(infoOf(layout, 1), (std::array<float, 4>{17, 1, 0.6f, 0}));
    EXPECT_EQ(boxOf(layout, 0), (std::array<float, 4>{20, 70, 30, 80}));

    // Reusing the filled layout shows that an empty list resets the count.
    layoutBoxes({}, 100, 100, true, layout);
    EXPECT_EQ(layout.count, 0);
}

TEST(BoxLayout, NeverLaysOutMoreThanTheShaderHolds) {
    std::vector<Target> many(60);
    std::vector<const Target*> list;
    for (size_t i = 0; i < many.size(); ++i) {
        // Ids run from 1 to 60, so the id in the last slot tells which targets were kept: 48 there
        // means the first 48 of the list. `many` has its full size from the start, so the pointers
        // into it stay valid.
        many[i] = targetAt({0.01f * i, 0.0f, 0.01f, 0.01f}, static_cast<int>(i + 1));
        list.push_back(&many[i]);
    }
    BoxLayout layout;
    layoutBoxes(list, 100, 100, false, layout);
    EXPECT_EQ(layout.count, maxShownBoxes);
    EXPECT_EQ(infoOf(layout, maxShownBoxes - 1)[0], 48.0f);
}

TEST(FrameColorsTest, AlphaIsClampedToTheUnitRange) {
    EXPECT_EQ(clampAlpha({0.2f, 0.3f, 0.4f, 1.3f}).a, 1.0f);
    EXPECT_EQ(clampAlpha({0.2f, 0.3f, 0.4f, -0.2f}).a, 0.0f);
    const mire::Color kept = clampAlpha({0.2f, 0.3f, 0.4f, 0.5f});
    EXPECT_EQ(kept.r, 0.2f);
    EXPECT_EQ(kept.a, 0.5f);
}

}  // namespace
