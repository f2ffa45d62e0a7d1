#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "detect/face_candidate.h"
#include "detect/face_search.h"
#include "detect/scan.h"
#include "picture_resize.h"
#include "tests/detect/test_cascades.h"
#include "unlabelled_faces.h"

namespace {
// Two bright squares on black. A one-test cascade accepts a window whose centre is brighter than
// its top-left corner, so every window centred in a square and reaching past it is accepted and
// each square gathers one cluster.
GreyImage twoSquares(int32_t rows, int32_t cols, int32_t side, int32_t leftX, int32_t rightX) {
    GreyImage picture;
    picture.rows = rows;
    picture.cols = cols;
    picture.pixels.assign(static_cast<size_t>(rows) * cols, 0);
    for (int32_t cx : {leftX, rightX})
        for (int32_t r = rows / 2 - side / 2; r < rows / 2 + side / 2; ++r)
            for (int32_t c = cx - side / 2; c < cx + side / 2; ++c)
                picture.pixels[static_cast<size_t>(r) * cols + c] = 200;
    return picture;
}

std::vector<uint8_t> centreBrighterThanCorner() {
    using namespace testcascade;
    // B = corner >= A = centre goes to leaf 1.
    return build(1, {Tree{{Node{0, 0, -100, -100}}, {1.0f, -1.0f}, 0.0f}});
}

float bestClusterScore(const std::vector<uint8_t>& cascade, const GreyImage& image) {
    std::vector<FaceCandidate> candidates(2048);
    const int32_t merged = findMergedFaces(candidates.data(), 2048, testcascade::view(cascade), image.pixels.data(),
                                           image.cols, image.rows, smallestFaceWindow);
    float best = 0.0f;
    for (int32_t i = 0; i < merged; ++i)
        best = std::max(best, candidates[i].score);
    return best;
}
}  // namespace

TEST(UnlabelledFaces, ReportsEachUnlabelledDetectionOnce) {
    const auto cascade = centreBrighterThanCorner();
    const GreyImage picture = twoSquares(400, 1440, 80, 300, 1100);  // both sizes find both squares

    const auto detections = referenceDetections(testcascade::view(cascade), picture, 720, 3.0f);
    const auto found = unlabelledFaces(detections, {{300, 200, 80}});
    ASSERT_EQ(found.size(), 1u);
    EXPECT_NEAR(found[0].cx, 1100, 40);
    EXPECT_NEAR(found[0].cy, 200, 40);

    EXPECT_EQ(unlabelledFaces(detections, {}).size(), 2u);
    EXPECT_TRUE(referenceDetections(testcascade::view(cascade), picture, 720, 1e6f).empty());
}

TEST(UnlabelledFaces, FindsInTheEnlargedFrameWhatThePictureHides) {
    const auto cascade = centreBrighterThanCorner();
    const GreyImage picture = twoSquares(100, 360, 20, 75, 275);
    // Enlarged to the frame, a square gathers more windows than in the picture itself; a floor
    // between the two scores leaves only the frame's detections.
    const float inPicture = bestClusterScore(cascade, picture);
    const float inFrame = bestClusterScore(cascade, resizeToWidth(picture, 720, false));
    ASSERT_GT(inFrame, inPicture + 1.0f);
    const float floor = 0.5f * (inPicture + inFrame);

    const auto found = unlabelledFaces(referenceDetections(testcascade::view(cascade), picture, 720, floor), {{75, 50, 20}});
    ASSERT_EQ(found.size(), 1u);
    // Mapped back from the frame, twice as large, into the picture's coordinates.
    EXPECT_NEAR(found[0].cx, 275, 10);
    EXPECT_NEAR(found[0].cy, 50, 10);
    EXPECT_LT(found[0].side, 40);
}

TEST(UnlabelledFaces, TellsWhichLabelledFacesTheReferenceMisses) {
    const auto cascade = centreBrighterThanCorner();
    const GreyImage picture = twoSquares(400, 1440, 80, 300, 1100);
    const auto detections = referenceDetections(testcascade::view(cascade), picture, 720, 3.0f);
    EXPECT_TRUE(faceDetected({300, 200, 80}, detections));
    EXPECT_TRUE(faceDetected({1100, 200, 80}, detections));
    EXPECT_FALSE(faceDetected({700, 200, 80}, detections));  // a label on the black between them
    EXPECT_FALSE(faceDetected({300, 200, 80}, {}));
}
