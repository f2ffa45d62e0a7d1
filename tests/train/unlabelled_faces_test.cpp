#include <gtest/gtest.h>

#include <cmath>

#include "tests/detect/test_cascades.h"
#include "unlabelled_faces.h"

namespace {
// Two bright squares on black, 800 px apart in a picture twice the frame's width. A one-test
// cascade accepts a window whose centre is brighter than its top-left corner, so every window
// centred in a square and reaching past it is accepted and each square gathers one cluster.
GreyImage twoSquares() {
    GreyImage picture;
    picture.rows = 400;
    picture.cols = 1440;
    picture.pixels.assign(static_cast<size_t>(picture.rows) * picture.cols, 0);
    for (int32_t cx : {300, 1100})
        for (int32_t r = 160; r < 240; ++r)
            for (int32_t c = cx - 40; c < cx + 40; ++c)
                picture.pixels[static_cast<size_t>(r) * picture.cols + c] = 200;
    return picture;
}

std::vector<uint8_t> centreBrighterThanCorner() {
    using namespace testcascade;
    // B = corner >= A = centre goes to leaf 1.
    return build(1, {Tree{{Node{0, 0, -100, -100}}, {1.0f, -1.0f}, 0.0f}});
}
}  // namespace

TEST(UnlabelledFaces, FindsOnlyWhatNoLabelCoversInPictureCoordinates) {
    const GreyImage picture = twoSquares();
    const auto cascade = centreBrighterThanCorner();
    const std::vector<SquareBox> labelled{{300, 200, 80}};

    const auto found = unlabelledFaces(testcascade::view(cascade), picture, labelled, 720, 3.0f);
    ASSERT_EQ(found.size(), 1u);
    // Found in the 720-wide frame (from its 14 px windows up) and mapped back to the picture, which
    // is twice as wide.
    EXPECT_NEAR(found[0].cx, 1100, 20);
    EXPECT_NEAR(found[0].cy, 200, 20);
    EXPECT_GT(found[0].side, 28);

    // With no label both squares are reported; a score floor above every cluster reports none.
    EXPECT_EQ(unlabelledFaces(testcascade::view(cascade), picture, {}, 720, 3.0f).size(), 2u);
    EXPECT_TRUE(unlabelledFaces(testcascade::view(cascade), picture, {}, 720, 1e6f).empty());
}
