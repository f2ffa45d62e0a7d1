#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "anonymise/clip_tracks.h"
#include "anonymise/face_finding.h"
#include "tests/anonymise/camera_clip.h"

namespace {

constexpr int32_t frameWidth = 640, frameHeight = 360;

// The astronaut's face (centred at photo pixel 230, 130, about 85 photo pixels wide) in the middle of
// the frame, `zoom` frame pixels per photo pixel, the camera rolled by `roll` degrees.
std::vector<uint8_t> astronaut(float zoom, float roll) {
    return cameraclip::render({&cameraclip::photo("astronaut.png"), 230, 130, zoom, roll}, frameWidth, frameHeight);
}

// A box on the face: centred within a quarter of the face's side of its centre, of about its size.
bool findsTheFace(const std::vector<FaceBox>& faces, float faceSide) {
    for (const FaceBox& f : faces) {
        const float dx = f.x + 0.5f * f.w - 0.5f * frameWidth, dy = f.y + 0.5f * f.h - 0.5f * frameHeight;
        if (std::hypot(dx, dy) <= 0.25f * faceSide && f.w > 0.6f * faceSide && f.w < 1.6f * faceSide)
            return true;
    }
    return false;
}

FaceFinding upright() {
    FaceFinding finding;
    finding.tilted = false;
    return finding;
}

std::vector<FaceBox> find(const std::vector<uint8_t>& frame, const FaceFinding& finding = FaceFinding{}) {
    return findFaces(frame.data(), frameWidth, frameHeight, faceFinder(finding));
}

}  // namespace

TEST(FindFaces, TurnedScansFindTiltedHeads) {
    for (float roll : {-25.0f, 25.0f}) {
        const std::vector<uint8_t> frame = astronaut(1.0f, roll);
        EXPECT_FALSE(findsTheFace(find(frame, upright()), 80)) << roll;
        EXPECT_TRUE(findsTheFace(find(frame), 80)) << roll;
    }
    const std::vector<uint8_t> level = astronaut(1.0f, 0.0f);
    EXPECT_TRUE(findsTheFace(find(level, upright()), 80));
}

TEST(FindFaces, SearchesFromTheSmallestFaceSide) {
    // The face about 28 px wide: found from 20 px windows, not from 40.
    const std::vector<uint8_t> frame = astronaut(0.32f, 0.0f);
    FaceFinding from40 = upright();
    from40.minFacePixels = 40.0f;
    EXPECT_TRUE(findsTheFace(find(frame, upright()), 28));
    EXPECT_FALSE(findsTheFace(find(frame, from40), 28));
}

TEST(FindFaces, SameResultOnManyThreadsAtOnce) {
    std::vector<std::vector<uint8_t>> frames;
    for (float zoom : {0.5f, 1.0f, 2.0f})
        for (float roll : {0.0f, 20.0f})
            frames.push_back(astronaut(zoom, roll));
    std::vector<std::vector<FaceBox>> alone;
    for (const auto& f : frames)
        alone.push_back(find(f));
    // One finder for every thread, as a run shares it.
    const FaceFinder finder = faceFinder(FaceFinding{});
    std::vector<std::vector<FaceBox>> together(frames.size());
    std::vector<std::thread> threads;
    for (size_t i = 0; i < frames.size(); ++i)
        threads.emplace_back([&, i] { together[i] = findFaces(frames[i].data(), frameWidth, frameHeight, finder); });
    for (auto& t : threads)
        t.join();
    for (size_t i = 0; i < frames.size(); ++i) {
        ASSERT_EQ(together[i].size(), alone[i].size()) << i;
        for (size_t k = 0; k < alone[i].size(); ++k) {
            EXPECT_EQ(together[i][k].x, alone[i][k].x);
            EXPECT_EQ(together[i][k].y, alone[i][k].y);
            EXPECT_EQ(together[i][k].w, alone[i][k].w);
            EXPECT_EQ(together[i][k].score, alone[i][k].score);
        }
    }
}

// Each box says what it was merged from, and a clear face reads as one: its windows close together in
// place and size, the turned scans agreeing where they search its size.
TEST(FindFaces, DescribesTheWindowsOfEachBox) {
    const ClipTracking tracking;
    struct Case {
        const char* name;
        float zoom, faceSide;
        bool tilted, turnedSearched;
    };
    const Case cases[] = {
        {"both scans", 1.0f, 80.0f, true, true},
        {"upright only", 1.0f, 80.0f, false, false},
        {"smaller than the turned scans search", 0.26f, 22.0f, true, false},
    };
    for (const Case& c : cases) {
        FaceFinding finding;
        finding.tilted = c.tilted;
        const std::vector<FaceBox> faces = find(astronaut(c.zoom, 0.0f), finding);
        const FaceBox* face = nullptr;
        for (const FaceBox& f : faces) {
            ASSERT_GE(f.windows, 1) << c.name;
            EXPECT_LE(f.uprightWindows, f.windows) << c.name;
            EXPECT_GE(f.placeSpread, 0.0f) << c.name;
            EXPECT_GE(f.sizeSpread, 0.0f) << c.name;
            if (findsTheFace({f}, c.faceSide))
                face = &f;
        }
        ASSERT_NE(face, nullptr) << c.name;
        EXPECT_EQ(face->turnedSearched, c.turnedSearched) << c.name;
        if (c.turnedSearched)
            EXPECT_LT(face->uprightWindows, face->windows) << c.name;
        else
            EXPECT_EQ(face->uprightWindows, face->windows) << c.name;
        EXPECT_GT(face->windows, 2) << c.name;
        EXPECT_LE(face->placeSpread, tracking.facePlaceSpread) << c.name;
        EXPECT_LE(face->sizeSpread, tracking.faceSizeSpread) << c.name;
    }
}

TEST(FindFaces, FramesTooSmallToScanHaveNoFaces) {
    const std::vector<uint8_t> pixels(15 * 15 * 4, 128);
    const FaceFinder finder = faceFinder(FaceFinding{});
    EXPECT_TRUE(findFaces(pixels.data(), 15, 15, finder).empty());
    EXPECT_TRUE(findFaces(nullptr, 640, 360, finder).empty());
}
