// The program's promise, checked on its output pixels: a face moving through the frame is covered in
// every frame, and a photograph comes back with its face made unrecognisable and the rest untouched.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "tests/anonymise/camera_clip.h"
#include "tests/anonymise_program/program_run.h"
#include "tests/support/exif_bytes.h"
#include "tools/common/image_io.h"

namespace {

constexpr int W = 320, H = 240, fps = 30;
constexpr float faceX = 230.0f, faceY = 130.0f, faceSide = 85.0f;  // the astronaut's face in her photograph

struct Pan {
    const char* name;
    float fromX, toX;  // the photo column at the frame centre, first and last frame
    float zoom;
    int frames;
};

struct FaceInFrame {
    float cx, cy, side;
};

FaceInFrame faceAt(const Pan& pan, int i) {
    const float x = pan.fromX + (pan.toX - pan.fromX) * i / (pan.frames - 1);
    return {0.5f * W + (faceX - x) * pan.zoom, 0.5f * H + (faceY - 140.0f) * pan.zoom, faceSide * pan.zoom};
}

bool isBlack(const imageio::Image& p, int x, int y) {
    const unsigned char* px = &p.rgba[(static_cast<size_t>(y) * p.width + x) * 4];
    return px[0] < 16 && px[1] < 16 && px[2] < 16;
}

// Share of the face's middle square (half its side) that the black bar covers.
float coveredShare(const imageio::Image& p, const FaceInFrame& f) {
    int covered = 0, all = 0;
    for (int y = static_cast<int>(f.cy - f.side / 4); y <= static_cast<int>(f.cy + f.side / 4); ++y)
        for (int x = static_cast<int>(f.cx - f.side / 4); x <= static_cast<int>(f.cx + f.side / 4); ++x) {
            ++all;
            covered += isBlack(p, x, y);
        }
    return static_cast<float>(covered) / static_cast<float>(all);
}

TEST(AnonymiseCoverage, AMovingFaceIsCoveredInEveryFrame) {
    const std::vector<Pan> pans = {
        {"slow pan", 120.0f, 340.0f, 0.6f, 60},
        {"fast pan, small face", 40.0f, 420.0f, 0.4f, 45},
    };
    for (const Pan& pan : pans) {
        SCOPED_TRACE(pan.name);
        const TempFolder folder("anonymise_coverage");
        std::vector<std::vector<uint8_t>> frames;
        for (int i = 0; i < pan.frames; ++i) {
            const float x = pan.fromX + (pan.toX - pan.fromX) * i / (pan.frames - 1);
            frames.push_back(cameraclip::render({&cameraclip::photo("astronaut.png"), x, 140.0f, pan.zoom}, W, H));
        }
        writeClip(folder / "pan.mp4", frames, W, H, fps, true);
        const ToolRun run = runAnonymise({"-i", folder / "pan.mp4", "-o", folder / "out_%04d.png", "--set",
                                          "Censor Type=Black Bar", "--tracks", folder / "boxes.csv", "--quiet"});
        ASSERT_EQ(run.status, 0) << run.err;
        int counted = 0;
        for (int i = 0; i < pan.frames; ++i) {
            const FaceInFrame face = faceAt(pan, i);
            if (face.cx - face.side / 2 < 0 || face.cx + face.side / 2 > W)
                continue;  // faces count while wholly inside the frame
            ++counted;
            char name[32];
            std::snprintf(name, sizeof name, "/out_%04d.png", i + 1);
            imageio::Image out;
            std::string error;
            ASSERT_TRUE(imageio::load(folder.path() + name, out, error)) << error;
            EXPECT_TRUE(isBlack(out, static_cast<int>(face.cx), static_cast<int>(face.cy))) << "frame " << i;
            EXPECT_GE(coveredShare(out, face), 0.9f) << "frame " << i;
        }
        EXPECT_GE(counted, pan.frames / 3);

        // The tracks file holds a box over the face centre in the same frames.
        std::ifstream csv(folder / "boxes.csv");
        std::string line;
        std::getline(csv, line);
        EXPECT_EQ(line, "frame,time,track,x,y,w,h,detected");
        std::vector<bool> boxed(pan.frames, false);
        while (std::getline(csv, line)) {
            std::istringstream fields(line);
            std::string f[8];
            for (std::string& field : f)
                std::getline(fields, field, ',');
            const int frame = std::stoi(f[0]);
            ASSERT_LT(frame, pan.frames);
            const float x = std::stof(f[3]), y = std::stof(f[4]), w = std::stof(f[5]), h = std::stof(f[6]);
            const FaceInFrame face = faceAt(pan, frame);
            if (face.cx >= x && face.cx <= x + w && face.cy >= y && face.cy <= y + h)
                boxed[frame] = true;
        }
        for (int i = 0; i < pan.frames; ++i) {
            const FaceInFrame face = faceAt(pan, i);
            if (face.cx - face.side / 2 >= 0 && face.cx + face.side / 2 <= W) {
                EXPECT_TRUE(boxed[i]) << "frame " << i << " has no box over the face in boxes.csv";
            }
        }
    }
}

// Mean absolute difference between horizontal and vertical neighbours over a square: the detail
// that lets a face be recognised.
double detail(const imageio::Image& p, int cx, int cy, int half) {
    double sum = 0;
    int n = 0;
    for (int y = cy - half; y < cy + half; ++y)
        for (int x = cx - half; x < cx + half; ++x) {
            const unsigned char* a = &p.rgba[(static_cast<size_t>(y) * p.width + x) * 4];
            const unsigned char* r = a + 4;
            const unsigned char* d = a + static_cast<size_t>(p.width) * 4;
            for (int c = 0; c < 3; ++c)
                sum += std::abs(a[c] - r[c]) + std::abs(a[c] - d[c]);
            ++n;
        }
    return sum / n;
}

TEST(AnonymiseCoverage, APhotographComesBackWithItsFaceUnrecognisable) {
    const TempFolder folder("anonymise_photo");
    const std::string photo = std::string(cameraclip::photoDir) + "astronaut.png";
    imageio::Image in;
    std::string error;
    ASSERT_TRUE(imageio::load(photo, in, error)) << error;
    for (const char* name : {"/astronaut-anon.png", "/astronaut-anon.jpg"}) {
        SCOPED_TRACE(name);
        const ToolRun run = runAnonymise({"-i", photo, "-o", folder.path() + name, "--quiet"});
        ASSERT_EQ(run.status, 0) << run.err;
        imageio::Image out;
        ASSERT_TRUE(imageio::load(folder.path() + name, out, error)) << error;
        ASSERT_EQ(out.width, in.width);
        ASSERT_EQ(out.height, in.height);
        // The default look blurs the face until its detail is mostly gone.
        const double before = detail(in, 230, 130, 30), after = detail(out, 230, 130, 30);
        EXPECT_LT(after, 0.2 * before) << "detail " << before << " before, " << after << " after";
    }
    // Far from the face the PNG keeps the photograph's pixels.
    imageio::Image out;
    ASSERT_TRUE(imageio::load(folder / "astronaut-anon.png", out, error));
    long same = 0, all = 0;
    for (int y = 380; y < in.height; ++y)
        for (int x = 0; x < in.width; ++x, ++all)
            same += std::equal(&in.rgba[(static_cast<size_t>(y) * in.width + x) * 4],
                               &in.rgba[(static_cast<size_t>(y) * in.width + x) * 4 + 3],
                               &out.rgba[(static_cast<size_t>(y) * in.width + x) * 4]);
    EXPECT_GE(static_cast<double>(same) / all, 0.9);
}

// A phone's portrait photograph, stored turned or mirrored as its EXIF block says, for every one of
// the eight orientations: the face is found upright and covered, and the picture is written upright.
TEST(AnonymiseCoverage, APhonePhotographIsSearchedAndWrittenUpright) {
    const TempFolder folder("anonymise_phone");
    imageio::Image portrait;
    std::string error;
    ASSERT_TRUE(imageio::load(portraitPhoto(folder.path()), portrait, error)) << error;
    const double before = detail(portrait, 230, 130, 30);
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE("orientation " + std::to_string(orientation));
        const std::string out = folder / ("out_" + std::to_string(orientation) + ".png");
        const ToolRun run = runAnonymise({"-i", phonePhoto(folder.path(), orientation), "-o", out, "--quiet"});
        ASSERT_EQ(run.status, 0) << run.err;
        imageio::Image anonymised;
        ASSERT_TRUE(imageio::load(out, anonymised, error)) << error;
        ASSERT_EQ(anonymised.width, 400);
        ASSERT_EQ(anonymised.height, 512);
        const double after = detail(anonymised, 230, 130, 30);
        EXPECT_LT(after, 0.2 * before) << "detail " << before << " before, " << after << " after";
        // Far from the face the picture is the portrait's, up to the JPEG's loss; turned it would not be.
        double difference = 0;
        for (int y = 380; y < 512; ++y)
            for (int x = 0; x < 400; ++x)
                difference += std::abs(anonymised.rgba[(size_t(y) * 400 + x) * 4] - portrait.rgba[(size_t(y) * 400 + x) * 4]);
        EXPECT_LT(difference / (132.0 * 400.0), 6.0);
    }
}

// The pictures of a sequence must all be turned alike: one whose EXIF block says otherwise would be
// searched sideways, so the run fails rather than leave its faces uncovered.
TEST(AnonymiseCoverage, ASequenceOfDifferentlyTurnedPicturesIsRefused) {
    const TempFolder folder("anonymise_phone_sequence");
    const std::vector<uint8_t> turned = exifbytes::readFile(phonePhoto(folder.path(), 6));
    exifbytes::writeFile(folder / "seq_1.jpg", turned);
    exifbytes::writeFile(folder / "seq_2.jpg", turned);
    exifbytes::writeFile(folder / "seq_3.jpg", exifbytes::readFile(folder / "stored_6.jpg"));
    const ToolRun run = runAnonymise({"-i", folder / "seq_%d.jpg", "-o", folder / "out.mp4", "--quiet"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("turned differently"), std::string::npos) << run.err;
    EXPECT_FALSE(std::ifstream(folder / "out.mp4").good());
}

}  // namespace
