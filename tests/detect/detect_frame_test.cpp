/*
 * Runs whole RGBA frames through detectFrame and tests two of its steps, the grey conversion and
 * the decision whether the alpha channel serves as a matte. Cascades that accept or reject every
 * window take the place of a trained one, so the expected faces follow from the scan's geometry
 * alone. Where the matte is usable, bodies and extra heads come from it; otherwise bodies are
 * derived from the faces. A Request holds the inputs of one call, and detect() supplies the
 * candidate buffer.
 */
#include <gtest/gtest.h>

#include <vector>

#include "detect/detect_frame.h"
#include "detect/face_candidate.h"
#include "detect/scan.h"
#include "tests/detect/test_cascades.h"

namespace {

// RGBA8 pixels stored bottom row first, all of one colour.
std::vector<uint8_t> frame(int32_t w, int32_t h, uint8_t grey, uint8_t alpha) {
    std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4, grey);
    for (size_t i = 3; i < rgba.size(); i += 4)
        rgba[i] = alpha;
    return rgba;
}

// Sets the alpha of the pixel at column x of top-down row y.
void setAlpha(std::vector<uint8_t>& rgba, int32_t w, int32_t h, int32_t x, int32_t y, uint8_t alpha) {
    rgba[(static_cast<size_t>(h - 1 - y) * w + x) * 4 + 3] = alpha;
}

// Tests fill this by position, so the order of the members matters; the last two may be left out
// and then take their defaults.
struct Request {
    std::vector<uint8_t> cascade;
    std::vector<uint8_t> rgba;
    int32_t w, h;
    float minFacePixels = 12.0f;
    float scoreThreshold = 0.0f;
};

// The view is made from the bytes in r.cascade, so the request has to stay alive during the call.
// The buffer length and the 2048 passed with it must agree.
std::vector<Detection> detect(const Request& r) {
    std::vector<FaceCandidate> buffer(2048);
    return detectFrame(testcascade::view(r.cascade), r.rgba.data(), r.w, r.h, r.minFacePixels, r.scoreThreshold,
                       buffer.data(), 2048);
}

}  // namespace

TEST(ConvertToGrey, WeighsChannelsAndCountsOpaquePixels) {
    struct Case {
        uint8_t r, g, b, a;
        uint8_t grey;
        int64_t opaque;
    };
    // Alpha 201 counts as opaque and 200 does not. Alpha has no effect on the grey value: white
    // with alpha 0 still gives 255.
    const Case cases[] = {
        {0, 0, 0, 255, 0, 1},    {255, 255, 255, 0, 255, 0}, {255, 0, 0, 201, 76, 1},
        {0, 255, 0, 200, 149, 0}, {0, 0, 255, 128, 28, 0},   {10, 20, 30, 255, 18, 1},
    };
    for (const Case& c : cases) {
        const uint8_t rgba[] = {c.r, c.g, c.b, c.a};
        uint8_t grey = 0;
        EXPECT_EQ(convertToGrey(rgba, 1, 1, &grey), c.opaque);
        EXPECT_EQ(grey, c.grey) << int(c.r) << "," << int(c.g) << "," << int(c.b);
    }
}

TEST(ConvertToGrey, FirstGreyRowComesFromTheLastRequestRow) {
    const int32_t w = 3, h = 4;
    std::vector<uint8_t> rgba(w * h * 4);
    // All four bytes of a pixel get the same value, so the channel weights cannot change it and
    // the grey level identifies its source. Request row 3, column 0 holds 30, which must appear as
    // the first grey pixel.
    for (int32_t row = 0; row < h; ++row)
        for (int32_t i = 0; i < w * 4; ++i)
            rgba[row * w * 4 + i] = static_cast<uint8_t>(10 * row + (i / 4));  // grey of row, column
    std::vector<uint8_t> grey(w * h);
    convertToGrey(rgba.data(), w, h, grey.data());
    for (int32_t j = 0; j < h; ++j)
        for (int32_t i = 0; i < w; ++i)
            EXPECT_EQ(grey[j * w + i], 10 * (h - 1 - j) + i) << "grey row " << j;
}

TEST(MatteUsable, BothBoundsAreStrict) {
    const int32_t w = 500, h = 200;
    // With this size both bounds are whole numbers of pixels.
    ASSERT_EQ(0.002 * w * h, 200.0);
    ASSERT_EQ(0.97 * w * h, 97000.0);
    EXPECT_FALSE(matteUsable(0, w, h));
    EXPECT_FALSE(matteUsable(200, w, h));
    EXPECT_TRUE(matteUsable(201, w, h));
    EXPECT_TRUE(matteUsable(96999, w, h));
    EXPECT_FALSE(matteUsable(97000, w, h));
    EXPECT_FALSE(matteUsable(w * h, w, h));
}

// The cascade rejects every window, so there are no faces to derive bodies from, and anything
// found must come from the matte. An empty result therefore means that the matte was not used.
TEST(DetectFrame, MatteOnlyWhenTheOpaqueShareLiesStrictlyBetweenTheBounds) {
    const int32_t w = 500, h = 200;
    struct Case {
        const char* name;
        uint8_t background, region;  // alpha outside and inside the left half
        int32_t extraOpaque;         // pixels of alpha 255 added in the top row
        bool bodies;
    };
    const Case cases[] = {
        // Alpha 150 fills grid cells but is not opaque: 200 opaque pixels are 0.2%, 201 are more.
        {"0.2% opaque", 0, 150, 200, false},
        {"just above 0.2%", 0, 150, 201, true},
        {"uniform 150", 150, 150, 0, false},
        {"fully transparent", 0, 0, 0, false},
        {"fully opaque", 255, 255, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Request r{testcascade::rejectAll(), frame(w, h, 90, c.background), w, h};
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w / 2; ++x)
                setAlpha(r.rgba, w, h, x, y, c.region);
        // The added pixels, at most 201, stay inside the left half, which is 250 wide. They change
        // the opaque count but not the shape of the region.
        for (int32_t x = 0; x < c.extraOpaque; ++x)
            setAlpha(r.rgba, w, h, x, 0, 255);
        const std::vector<Detection> found = detect(r);
        EXPECT_EQ(found.empty(), !c.bodies);
    }
    // 97% opaque is not a matte, one pixel less is.
    for (int32_t opaque : {97000, 96999}) {
        Request r{testcascade::rejectAll(), frame(w, h, 90, 0), w, h};
        // Pixels are filled row by row from the top: 97000 is exactly 194 full rows, and 96999
        // leaves the last of them one pixel short.
        for (int32_t i = 0; i < opaque; ++i)
            setAlpha(r.rgba, w, h, i % w, i / w, 255);
        EXPECT_EQ(detect(r).empty(), opaque == 97000) << opaque << " opaque pixels";
    }
}

TEST(DetectFrame, SmallestRequestGivesOneFaceAndItsBody) {
    // A fully opaque frame is no usable matte, so the body is derived from the face.
    Request r{testcascade::acceptAll(), frame(16, 16, 0, 255), 16, 16};
    const std::vector<Detection> found = detect(r);
    ASSERT_EQ(found.size(), 2u);
    // The one window: centre (8, 8), side 14.
    expectBox(found[0], 1 / 16.0f, 1 / 16.0f, 14 / 16.0f, 14 / 16.0f, Face);
    EXPECT_EQ(found[1].kind, Body);
}

TEST(DetectFrame, SmallestWindowIsTheRequestedFaceSizeButAtLeastFourteen) {
    struct Case {
        int32_t side;
        float minFacePixels;
        float faceSize;  // 0: no face
    };
    // A frame two pixels wider than the window still gives a face (14 in 16, 40 in 42), while one
    // pixel wider gives none (15 in 16, 41 in 42). Requests of 12 and 13.9 are raised to 14.
    const Case cases[] = {
        {16, 12.0f, 14.0f}, {16, 13.9f, 14.0f}, {16, 14.0f, 14.0f}, {16, 15.0f, 0.0f},
        {42, 40.0f, 40.0f}, {42, 41.0f, 0.0f},
    };
    for (const Case& c : cases) {
        Request r{testcascade::acceptAll(), frame(c.side, c.side, 0, 255), c.side, c.side, c.minFacePixels};
        const std::vector<Detection> found = detect(r);
        if (c.faceSize == 0.0f) {
            EXPECT_TRUE(found.empty()) << c.side << " " << c.minFacePixels;
        } else {
            ASSERT_EQ(found.size(), 2u) << c.side << " " << c.minFacePixels;
            EXPECT_EQ(found[0].w, c.faceSize / c.side);
        }
    }
}

TEST(DetectFrame, MergedScoreEqualToTheThresholdSurvives) {
    // Every accepted window scores 0, and so does their merged sum.
    Request r{testcascade::acceptAll(), frame(16, 16, 0, 255), 16, 16};
    r.scoreThreshold = 0.0f;
    EXPECT_EQ(detect(r).size(), 2u);
    // Dropping the face also removes its body, because the opaque frame offers no matte to take
    // one from.
    r.scoreThreshold = 1e-6f;
    EXPECT_TRUE(detect(r).empty());
}

TEST(DetectFrame, FacesThenHeadsThenBodies) {
    // 128 of the 256 pixels become opaque, which makes the matte usable. The face's centre (0.5,
    // 0.5) lies in neither column, so both bodies get a head: one face, two heads and two bodies.
    // The face adds no body of its own.
    Request r{testcascade::acceptAll(), frame(16, 16, 0, 0), 16, 16};
    // Two full-height columns of cells at the left and right edges, away from the face's centre.
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x : {0, 1, 2, 3, 12, 13, 14, 15})
            setAlpha(r.rgba, 16, 16, x, y, 255);
    const std::vector<Detection> found = detect(r);
    ASSERT_EQ(found.size(), 5u);
    expectBox(found[0], 1 / 16.0f, 1 / 16.0f, 14 / 16.0f, 14 / 16.0f, Face);
    EXPECT_EQ(found[1].kind, Face);
    EXPECT_LT(found[1].x, 0.25f);
    EXPECT_EQ(found[2].kind, Face);
    EXPECT_GT(found[2].x, 0.5f);
    expectBox(found[3], 0.0f, 0.0f, 0.25f, 1.0f, Body);
    expectBox(found[4], 0.75f, 0.0f, 0.25f, 1.0f, Body);
}

TEST(DetectFrame, TensOfThousandsOfAcceptedWindowsStayWithinTheCandidateArray) {
    const int32_t w = 320, h = 240;
    Request r{testcascade::acceptAll(), frame(w, h, 60, 255), w, h};
    // Far more windows are accepted than grouping could hold ...
    std::vector<uint8_t> grey(w * h, 60);
    std::vector<FaceCandidate> all(200000);
    // The 200000 places leave this count uncapped, so it shows how many windows the scan accepts
    // before any limit applies. Rows come before columns here, hence h before w.
    const int32_t accepted = scanForFacesReference(all.data(), 200000, testcascade::view(r.cascade), grey.data(),
                                                   h, w, w, 1.1f, 0.1f, 14.0f, static_cast<float>(h));
    ASSERT_GT(accepted, 20000);
    // ... but the request keeps only the first 2048, all overlapping into one face.
    const std::vector<Detection> found = detect(r);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].kind, Face);
    EXPECT_EQ(found[1].kind, Body);
}
