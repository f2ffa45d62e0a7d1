// The coverage benchmark's own pieces: the ground truth must say where the rendered clip shows each
// face, and the scorer must count covered faces, runs and false area as defined.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <utility>

#include "camera_clip.h"
#include "clip_truth.h"
#include "coverage_score.h"
#include "faces_file.h"
#include "scenarios.h"
#include "tests/support/temp_folder.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// A light picture with one dark square "face" of side 40 centred at (100, 60).
LabelledPicture squarePicture() {
    LabelledPicture p;
    p.name = "square";
    p.picture.cols = 200;
    p.picture.rows = 120;
    p.picture.pixels.assign(200 * 120, 220);
    for (int y = 40; y < 80; ++y)
        for (int x = 80; x < 120; ++x)
            p.picture.pixels[y * 200 + x] = 20;
    p.faces.push_back(FaceSquare{100.0f, 60.0f, 40.0f});
    return p;
}

ClipPlan stillPlan(const CameraPose& pose) {
    ClipPlan plan;
    plan.name = "still";
    plan.width = 320;
    plan.height = 180;
    plan.frames = 1;
    plan.noise = 0.0;
    plan.placements = {Placement{0, -50.0, -20.0, 1.5}};
    plan.pose = [pose](double) { return pose; };
    return plan;
}

imageio::Image greyFrame(int w, int h, unsigned char level = 128) {
    return imageio::Image{w, h, std::vector<unsigned char>(static_cast<size_t>(w) * h * 4, level)};
}

void paint(imageio::Image& frame, const FrameFace& f, float grow, const KeyColour& key, float share = 1.0f) {
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x)
            if (insideFace(f, x + 0.5f, y + 0.5f, grow)) {
                unsigned char* p = &frame.rgba[(static_cast<size_t>(y) * frame.width + x) * 4];
                const unsigned char k[3] = {key.r, key.g, key.b};
                for (int c = 0; c < 3; ++c)
                    p[c] = static_cast<unsigned char>(std::lround(share * k[c] + (1.0f - share) * p[c]));
            }
}

// A data file damaged in one place: `lines` with line `replaced` (from 0) as `text`, or ending before it
// when `text` is null.
struct DamagedLine {
    size_t replaced;
    const char* text;
};

void writeDamaged(const std::string& path, const std::vector<std::string>& lines, const DamagedLine& damage) {
    std::ofstream out(path, std::ios::trunc);
    for (size_t i = 0; i < lines.size() && (damage.text || i < damage.replaced); ++i)
        out << (i == damage.replaced ? damage.text : lines[i]) << '\n';
}

}  // namespace

// Under any pan, zoom and roll the truth's face square is where the rendered frame shows the dark
// square: dark just inside it, light just outside.
TEST(CoverageClip, TruthFollowsTheRenderedFace) {
    const std::vector<LabelledPicture> pictures = {squarePicture()};
    const WorldPictures world = buildPyramids(pictures);
    const CameraPose poses[] = {
        {100.0, 70.0, 1.0, 0.0},  {140.0, 40.0, 1.0, 0.0},       {100.0, 70.0, 2.0, 0.0},
        {100.0, 70.0, 0.6, 0.0},  {110.0, 60.0, 1.3, 0.26},      {90.0, 80.0, 1.0, -0.5},
    };
    for (const CameraPose& pose : poses) {
        const ClipPlan plan = stillPlan(pose);
        const std::vector<FrameFace> faces = facesInFrame(plan, pictures, 0);
        ASSERT_EQ(faces.size(), 1u);
        const FrameFace& f = faces[0];
        EXPECT_NEAR(f.side, 40.0 * 1.5 * pose.zoom, 1e-3);
        EXPECT_NEAR(f.roll, -pose.roll, 1e-6);
        std::vector<uint8_t> grey;
        renderFrame(plan, world, 0, 2, grey);
        long inside = 0, insideDark = 0, ring = 0, ringLight = 0;
        for (int y = 0; y < plan.height; ++y)
            for (int x = 0; x < plan.width; ++x) {
                const uint8_t v = grey[static_cast<size_t>(y) * plan.width + x];
                if (insideFace(f, x + 0.5f, y + 0.5f, 0.85f)) {
                    ++inside;
                    insideDark += v < 60;
                } else if (!insideFace(f, x + 0.5f, y + 0.5f, 1.15f) && insideFace(f, x + 0.5f, y + 0.5f, 1.4f)) {
                    ++ring;
                    ringLight += v > 180;
                }
            }
        EXPECT_GT(inside, 100);
        EXPECT_EQ(insideDark, inside) << "zoom " << pose.zoom << " roll " << pose.roll;
        EXPECT_EQ(ringLight, ring) << "zoom " << pose.zoom << " roll " << pose.roll;
    }
}

TEST(CoverageClip, FacesCountFromFortyPixelsFullyInsideTheFrame) {
    struct Case {
        FrameFace face;
        bool counts;
    } cases[] = {
        {{0, 100, 100, 40.0f, 0.0f}, true},
        {{0, 100, 100, 39.9f, 0.0f}, false},
        {{0, 20, 100, 40.0f, 0.0f}, true},    // touches the left edge
        {{0, 19.9f, 100, 40.0f, 0.0f}, false},
        {{0, 300, 160, 40.0f, 0.0f}, true},   // touches the bottom right corner of 320x180
        {{0, 300, 161, 40.0f, 0.0f}, false},
        {{0, 25, 100, 40.0f, static_cast<float>(kPi / 4)}, false},  // turned 45 degrees it reaches 28.3 px
        {{0, 29, 100, 40.0f, static_cast<float>(kPi / 4)}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(faceCounts(c.face, 320, 180, kCountedFaceSide), c.counts) << c.face.cx << "," << c.face.cy;
}

TEST(CoverageClip, EveryScenarioKeepsItsLengthAndShots) {
    const std::vector<LabelledPicture> pictures = {squarePicture()};
    ClipSettings settings;
    settings.seconds = 6.0;
    for (const std::string& name : scenarioNames()) {
        ClipPlan plan;
        std::string error;
        ASSERT_TRUE(planScenario(name, pictures, settings, plan, error)) << error;
        EXPECT_EQ(plan.frames, 180) << name;
        ASSERT_FALSE(plan.placements.empty()) << name;
        const ClipTruth truth = truthOf(plan, pictures);
        EXPECT_EQ(truth.frames(), 180);
        // Within a shot the camera moves steadily (the whip pan at most 250 px a frame); it jumps only at cuts.
        for (int32_t i = 1; i < plan.frames; ++i) {
            const CameraPose a = plan.pose((i - 1) / plan.fps), b = plan.pose(i / plan.fps);
            if (truth.shotOfFrame[i] == truth.shotOfFrame[i - 1]) {
                EXPECT_LT(std::hypot(a.cx - b.cx, a.cy - b.cy) * b.zoom, 250.0) << name << " frame " << i;
            }
        }
    }
    ClipPlan plan;
    std::string error;
    EXPECT_FALSE(planScenario("dolly", pictures, settings, plan, error));
    EXPECT_FALSE(planScenario("cuts", {}, settings, plan, error));
}

TEST(CoverageClip, TruthFileReadsBackAsWritten) {
    ClipTruth truth;
    truth.name = "cuts";
    truth.width = 640;
    truth.height = 360;
    truth.fps = 25.0;
    truth.shotOfFrame = {0, 0, 1, 1, 2};
    truth.faces = {{{7, 10.5f, 20.25f, 44.0f, 0.1f}}, {}, {{3, 1.0f, 2.0f, 3.0f, 0.0f}, {1002, 5.0f, 6.0f, 70.0f, -0.2f}}, {}, {}};
    const TempFolder folder("coverage_truth");
    const std::string path = folder / "cuts.tsv";
    std::string error;
    ASSERT_TRUE(writeTruth(path, truth, error)) << error;
    ClipTruth back;
    ASSERT_TRUE(readTruth(path, back, error)) << error;
    EXPECT_EQ(back.name, "cuts");
    EXPECT_EQ(back.width, 640);
    EXPECT_EQ(back.height, 360);
    EXPECT_DOUBLE_EQ(back.fps, 25.0);
    EXPECT_EQ(back.shotOfFrame, truth.shotOfFrame);
    ASSERT_EQ(back.faces.size(), 5u);
    ASSERT_EQ(back.faces[2].size(), 2u);
    EXPECT_EQ(back.faces[2][1].face, 1002);
    EXPECT_NEAR(back.faces[2][1].side, 70.0f, 1e-3);
    EXPECT_NEAR(back.faces[0][0].cy, 20.25f, 1e-3);
}

// A line the writer would not write is refused with the file and line named, never read as 0 or left
// out: the coverage would be scored against other faces and shots.
TEST(CoverageClip, TruthFileRefusesDamagedLines) {
    const std::vector<std::string> good = {
        "# clip\tcuts\tframes\t3\tfps\t30\tsize\t640x360",
        "# shots start at\t2",
        "# frame\tface\tcx\tcy\tside\troll",
        "0\t7\t10.500\t20.250\t44.000\t0.10000",
        "2\t3\t1.000\t2.000\t3.000\t0.00000",
    };
    const DamagedLine cases[] = {
        {0, ""},
        {0, "# clip\tcuts\tframes\t3O\tfps\t30\tsize\t640x360"},
        {0, "# clip\tcuts\tframes\t0\tfps\t30\tsize\t640x360"},
        {0, "# clip\tcuts\tframes\t3\tfps\tthirty\tsize\t640x360"},
        {0, "# clip\tcuts\tframes\t3\tfps\t30\tsize\t640x36O"},
        {0, "# clip\tcuts\tframes\t3\tfps\t30\tsize\t640x360\t1"},
        {0, "# clip\tcuts\tframes\t3\tfps\t30"},
        {0, "# film\tcuts\tframes\t3\tfps\t30\tsize\t640x360"},
        {1, nullptr},
        {1, "# shots start at\t2x"},
        {1, "# shots start at\t3"},
        {1, "# shots start at\t0"},
        {1, "# frame\tface\tcx\tcy\tside\troll"},
        {3, "0\t7\t10.500\t20.250\t44.000\t0.10000junk"},
        {3, "0\t7\t10.500\t20.250\t44.000\t0.10000\t1"},
        {3, "0\t7\t10.500\t20.250"},
        {3, "3\t7\t10.500\t20.250\t44.000\t0.10000"},
        {3, "-1\t7\t10.500\t20.250\t44.000\t0.10000"},
        {3, "0\t7.5\t10.500\t20.250\t44.000\t0.10000"},
        {3, "0\t7\tnan\t20.250\t44.000\t0.10000"},
        {3, "0\t7\t10.500\t20.250\t1e99\t0.10000"},
        {4, "2\t3\t1.000\t2.000\t3.000\t0.0\x1b[2J"},
    };
    const TempFolder folder("coverage_truth_damaged");
    const std::string path = folder / "cuts.tsv";
    ClipTruth truth;
    std::string error;
    writeDamaged(path, good, {good.size(), nullptr});
    ASSERT_TRUE(readTruth(path, truth, error)) << error;
    EXPECT_EQ(truth.shotOfFrame, (std::vector<int32_t>{0, 0, 1}));
    for (const DamagedLine& c : cases) {
        writeDamaged(path, good, c);
        const std::string says = path + " line " + std::to_string(c.replaced + 1) + ": cannot read";
        EXPECT_FALSE(readTruth(path, truth, error)) << (c.text ? c.text : "(cut)");
        EXPECT_EQ(error.rfind(says, 0), 0u) << error;
        EXPECT_EQ(error.find_first_of("\n\x1b"), std::string::npos) << error;
    }
}

// Every frame's faces with what they were merged from, frames without any included, read back bit for bit.
TEST(CoverageTracks, FacesFileReadsBackExactly) {
    FaceBox evidence{5, 6, 7, 8, 9};
    evidence.windows = 4096;
    evidence.uprightWindows = 17;
    evidence.placeSpread = 1.0f / 7.0f;
    evidence.sizeSpread = 3.5e-20f;
    evidence.turnedSearched = true;
    const std::vector<std::vector<FaceBox>> faces = {
        {{1.0f / 3.0f, 2.5f, 40.1f, 40.1f, 0.7f}, {-3.25e-4f, 1e-30f, 123456.7f, 9.9f, -2.0f}}, {}, {evidence}, {}};
    const TempFolder folder("coverage_faces");
    const std::string path = folder / "faces.txt";
    std::string error;
    ASSERT_TRUE(writeFaces(path, faces, error)) << error;
    std::vector<std::vector<FaceBox>> back;
    ASSERT_TRUE(readFaces(path, back, error)) << error;
    ASSERT_EQ(back.size(), faces.size());
    const auto bits = [](float v) {
        uint32_t b;
        std::memcpy(&b, &v, sizeof b);
        return b;
    };
    for (size_t i = 0; i < faces.size(); ++i) {
        ASSERT_EQ(back[i].size(), faces[i].size()) << i;
        for (size_t k = 0; k < faces[i].size(); ++k) {
            const FaceBox &a = faces[i][k], &b = back[i][k];
            for (const auto& [x, y] : std::initializer_list<std::pair<float, float>>{
                     {a.x, b.x}, {a.y, b.y}, {a.w, b.w}, {a.h, b.h}, {a.score, b.score}, {a.placeSpread, b.placeSpread},
                     {a.sizeSpread, b.sizeSpread}})
                EXPECT_EQ(bits(x), bits(y)) << i << " " << k;
            EXPECT_EQ(b.windows, a.windows) << i << " " << k;
            EXPECT_EQ(b.uprightWindows, a.uprightWindows) << i << " " << k;
            EXPECT_EQ(b.turnedSearched, a.turnedSearched) << i << " " << k;
        }
    }
}

// A faces line that is not the writer's is refused with the file and line named; frames must follow
// each other, so a damaged frame number cannot leave frames without their faces.
TEST(CoverageTracks, FacesFileRefusesDamagedLines) {
    const std::vector<std::string> good = {
        "0 0x1.4p+3 0x1p+4 0x1.4p+5 0x1.4p+5 0x1.8p-1 9 4 1 0x1p-3 0x1p-2",
        "0 0x1p+6 0x1p+6 0x1.8p+5 0x1.8p+5 0x1p-1 5 5 0 0x0p+0 0x1p-4",
        "1",
        "2 0x1p+3 0x1p+3 0x1p+5 0x1p+5 0x1p+0 1 0 1 0x0p+0 0x0p+0",
    };
    const DamagedLine cases[] = {
        {0, "1 0x1.4p+3 0x1p+4 0x1.4p+5 0x1.4p+5 0x1.8p-1 9 4 1 0x1p-3 0x1p-2"},
        {1, "0 0x1p+6 0x1p+6 0x1.8p+5 0x1.8p+5 0x1p-1"},  // the faces of an older writer, without their windows
        {1, "0 0x1p+6 0x1p+6 0x1.8p+5 0x1.8p+5 0x1p-1 5 5 0 0x0p+0"},
        {1, "0 0x1p+6 0x1p+6 0x1.8p+5 0x1.8p+5 0x1p-1 5 5 0 0x0p+0 0x1p-4 0"},
        {1, "0 0x1p+6z 0x1p+6 0x1.8p+5 0x1.8p+5 0x1p-1 5 5 0 0x0p+0 0x1p-4"},
        {1, "0 inf 0x1p+6 0x1.8p+5 0x1.8p+5 0x1p-1 5 5 0 0x0p+0 0x1p-4"},
        {1, "0 0x1p+200 0x1p+6 0x1.8p+5 0x1.8p+5 0x1p-1 5 5 0 0x0p+0 0x1p-4"},
        {1, "0 0x1p+6 0x1p+6 0x1.8p+5 0x1.8p+5 0x1p-1 5 6 0 0x0p+0 0x1p-4"},   // more upright windows than windows
        {1, "0 0x1p+6 0x1p+6 0x1.8p+5 0x1.8p+5 0x1p-1 -1 0 0 0x0p+0 0x1p-4"},
        {1, "0 0x1p+6 0x1p+6 0x1.8p+5 0x1.8p+5 0x1p-1 5 5 2 0x0p+0 0x1p-4"},
        {1, "0 0x1p+6 0x1p+6 0x1.8p+5 0x1.8p+5 0x1p-1 5 5 0 -0x1p-4 0x1p-4"},
        {1, "0 0x1p+6 0x1p+6 0x1.8p+5 0x1.8p+5 0x1p-1 5 5 0 0x0p+0 nan"},
        {2, "1x"},
        {2, "-1"},
        {2, "7"},
        {2, "99999999999999999999"},
        {3, "0 0x1p+3 0x1p+3 0x1p+5 0x1p+5 0x1p+0 1 0 1 0x0p+0 0x0p+0"},
        {3, "3 0x1p+3 0x1p+3 0x1p+5 0x1p+5 0x1p+0 1 0 1 0x0p+0 0x0p+0"},
    };
    const TempFolder folder("coverage_faces_damaged");
    const std::string path = folder / "faces.txt";
    std::vector<std::vector<FaceBox>> faces;
    std::string error;
    writeDamaged(path, good, {good.size(), nullptr});
    ASSERT_TRUE(readFaces(path, faces, error)) << error;
    ASSERT_EQ(faces.size(), 3u);
    EXPECT_EQ(faces[0].size(), 2u);
    EXPECT_EQ(faces[1].size(), 0u);
    EXPECT_FLOAT_EQ(faces[2][0].w, 32.0f);
    EXPECT_EQ(faces[0][0].windows, 9);
    EXPECT_EQ(faces[0][0].uprightWindows, 4);
    EXPECT_TRUE(faces[0][0].turnedSearched);
    EXPECT_FALSE(faces[0][1].turnedSearched);
    EXPECT_FLOAT_EQ(faces[0][0].placeSpread, 0.125f);
    EXPECT_FLOAT_EQ(faces[0][0].sizeSpread, 0.25f);
    for (const DamagedLine& c : cases) {
        writeDamaged(path, good, c);
        const std::string says = path + " line " + std::to_string(c.replaced + 1) + ": cannot read";
        EXPECT_FALSE(readFaces(path, faces, error)) << c.text;
        EXPECT_EQ(error.rfind(says, 0), 0u) << error;
    }
}

TEST(CoverageScore, KeyShareReadsBlendsOverAnyGrey) {
    KeyColour magenta, green;
    ASSERT_TRUE(parseKeyColour("FF00FF", magenta));
    ASSERT_TRUE(parseKeyColour("#00FF00", green));
    KeyColour unchanged;
    EXPECT_FALSE(parseKeyColour("808080", unchanged));
    EXPECT_FALSE(parseKeyColour("FF00F", unchanged));
    EXPECT_EQ(unchanged.g, 0);
    for (const KeyColour& key : {magenta, green})
        for (int g : {0, 60, 128, 255})
            for (float a : {0.0f, 0.25f, 0.5f, 0.9f, 1.0f}) {
                const unsigned char k[3] = {key.r, key.g, key.b};
                unsigned char p[4];
                for (int c = 0; c < 3; ++c)
                    p[c] = static_cast<unsigned char>(std::lround(a * k[c] + (1.0f - a) * g));
                EXPECT_NEAR(keyShare(p, key), a, 0.01f) << "grey " << g;
            }
    const unsigned char otherHue[4] = {0, 255, 0, 255};
    EXPECT_EQ(keyShare(otherHue, magenta), 0.0f);
}

// Two faces over six frames of one shot and a cut: coverage, the longest run after a face was first
// covered (runs before it do not count), faces never covered, false area and size bands.
TEST(CoverageScore, CountsCoverageRunsAndFalseArea) {
    ClipTruth truth;
    truth.name = "t";
    truth.width = 200;
    truth.height = 100;
    const FrameFace a{1, 50, 50, 40, 0}, b{2, 150, 50, 60, 0}, tiny{3, 100, 20, 10, 0};
    truth.shotOfFrame = {0, 0, 0, 0, 0, 0, 1};
    truth.faces.assign(7, {a, b, tiny});
    const KeyColour key;
    ClipScorer scorer(truth, key);
    // a: uncovered, covered, uncovered x3, covered, then after the cut uncovered. b never covered.
    const bool aCovered[7] = {false, true, false, false, false, true, false};
    for (int32_t i = 0; i < 7; ++i) {
        imageio::Image frame = greyFrame(200, 100);
        if (aCovered[i])
            paint(frame, a, 1.0f, key);
        if (i == 1)
            paint(frame, tiny, 1.4f, key);  // inside the tiny face's grown square: not false
        if (i == 2) {
            // A false box of 20 x 10 pixels in the corner, away from every face.
            for (int y = 85; y < 95; ++y)
                for (int x = 0; x < 20; ++x) {
                    unsigned char* p = &frame.rgba[(static_cast<size_t>(y) * 200 + x) * 4];
                    p[0] = 255, p[1] = 0, p[2] = 255;
                }
        }
        scorer.addFrame(i, frame);
    }
    const CoverageScore s = scorer.finish();
    EXPECT_EQ(s.faceFrames, 14);  // the tiny face never counts
    EXPECT_EQ(s.centreCovered, 2);
    EXPECT_EQ(s.centreOpaque, 2);
    EXPECT_NEAR(s.areaCovered, 2.0, 1e-9);
    EXPECT_EQ(s.longestRun, 3);
    EXPECT_EQ(s.longRuns, 1);      // a's three frames; b's were before it was ever covered
    EXPECT_EQ(s.appearances, 4);   // a and b in each of two shots
    EXPECT_EQ(s.neverCovered, 3);  // b twice, a after the cut
    EXPECT_EQ(s.frames, 7);
    EXPECT_NEAR(s.falseArea, 200.0 / 20000.0, 1e-9);
    EXPECT_EQ(s.bandFrames[0], 7);  // a: 40 px
    EXPECT_EQ(s.bandCovered[0], 2);
    EXPECT_EQ(s.bandFrames[1], 7);  // b: 60 px
    EXPECT_EQ(scorer.uncovered().size(), 12u);
}

// A half-faded box counts as covered from half the key colour; a box beside the face covers only
// the share of its area it overlaps, and what lies beyond the grown face is false area.
TEST(CoverageScore, FadedAndShiftedBoxes) {
    ClipTruth truth;
    truth.name = "t";
    truth.width = 200;
    truth.height = 100;
    const FrameFace face{1, 100, 50, 40, 0};
    truth.shotOfFrame = {0, 0, 0};
    truth.faces.assign(3, {face});
    const KeyColour key;
    ClipScorer scorer(truth, key);
    imageio::Image frame = greyFrame(200, 100);
    paint(frame, face, 1.0f, key, 0.6f);
    scorer.addFrame(0, frame);
    frame = greyFrame(200, 100);
    paint(frame, face, 1.0f, key, 0.4f);
    scorer.addFrame(1, frame);
    frame = greyFrame(200, 100);
    paint(frame, FrameFace{1, 125, 50, 40, 0}, 1.0f, key);  // x = 105 to 145, beside the face's centre
    scorer.addFrame(2, frame);
    const CoverageScore s = scorer.finish();
    EXPECT_EQ(s.centreCovered, 1);
    EXPECT_EQ(s.centreOpaque, 0);
    EXPECT_EQ(s.longestRun, 2);
    EXPECT_EQ(s.longRuns, 0);  // two frames are allowed
    EXPECT_NEAR(s.areaCovered, 1.0 + 0.0 + 15.0 / 40.0, 1e-9);  // the faded box counts nowhere
    // The face grown by half ends at x = 130: the shifted box's last 15 columns are false.
    EXPECT_NEAR(s.falseArea, 15.0 * 40.0 / 20000.0, 1e-9);
}
