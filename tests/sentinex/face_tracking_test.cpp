// Faces moving across the sample clip, found by the built-in cascade and followed by the tracker.
#include <gtest/gtest.h>

#if SENTINEX_CLIP_SCENE

#include <chrono>
#include <cmath>
#include <map>
#include <thread>

#include "effect/sentinex.h"
#include "tests/support/gl_test.h"
#include "tests/support/sentinex_access.h"
#include "tools/make_clip/clip_scene.h"

namespace {

// Renders a synthetic clip whose people move along known paths, feeds its frames to the effect and
// compares the face boxes it shows with the computed positions of the faces. astronautFace()
// supplies the expected position and bottomUp() converts each rendered frame for upload. The test
// tallies frames with a hit, the ids seen on the large face and boxes near neither face, then
// judges the totals, so single misses are tolerated. It is compiled only when SENTINEX_CLIP_SCENE
// is set.
constexpr int W = 960, H = 540, clipFrames = 240;

// Where the astronaut's face is in the cut-out, as fractions of the crop (measured on the photo),
// and its side as a fraction of the cut-out's height.
constexpr float faceU = 126.0f / 272.0f, faceV = 117.0f / 360.0f, faceSide = 95.0f / 360.0f;

struct FaceSpot {
    // x and y are fractions of the frame, while side is in pixels: a figure 360 pixels tall gives
    // 95.
    float x, y, side;  // normalised to the frame, y down
};

// Slow at both ends: 0.25 maps to 0.156 and 0.5 to 0.5. The prediction only fits if the rendered
// people move along the same curve.
float ease(float t) { return t * t * (3.0f - 2.0f * t); }

// Track positions and heights are in units of the frame height, x included, so everything is
// scaled by H first and only the final x is divided by W.
FaceSpot astronautFace(const Scene& scene, size_t person, int index) {
    const float t = static_cast<float>(index) / (clipFrames - 1);
    const Track& track = scene.tracks[person];
    const Cutout& cut = scene.people[person];
    const float e = ease(t);
    const float height = (track.h0 + (track.h1 - track.h0) * e) * H;
    const float width = cut.width * height / cut.height;
    const float cx = (track.x0 + (track.x1 - track.x0) * e) * H;
    const float cy = (track.y0 + (track.y1 - track.y0) * e + track.bob * std::sin(t * 6.2831853f * 1.5f)) * H;
    // Mirroring flips the horizontal fraction about the middle: 0.463 becomes 0.537.
    const float u = cut.mirror ? 1.0f - faceU : faceU;
    return {(cx + (u - 0.5f) * width) / W, (cy + (faceV - 0.5f) * height) / H, faceSide * height};
}

// Image rows run from the top and GL's from the bottom, so row 0 of 540 is written to row 539.
std::vector<unsigned char> bottomUp(const imageio::Image& frame) {
    std::vector<unsigned char> rgba(frame.rgba.size());
    const size_t row = static_cast<size_t>(frame.width) * 4;
    for (int y = 0; y < frame.height; ++y)
        std::copy_n(&frame.rgba[static_cast<size_t>(y) * row], row, &rgba[static_cast<size_t>(frame.height - 1 - y) * row]);
    return rgba;
}

}  // namespace

class FaceTracking : public GLTest {};

TEST_F(FaceTracking, BoxesFollowTheMovingFacesWithStableIds) {
    Scene scene;
    std::string error;
    ASSERT_TRUE(loadScene("/usr/lib/python3/dist-packages/skimage/data", scene, error)) << error;
    Sentinex fx;
    FFGLViewportStruct viewport{0, 0, W, H};
    RenderTarget output;
    ASSERT_TRUE(output.ensure(W, H, GL_RGBA8));
    ASSERT_EQ(fx.InitGL(&viewport), FF_SUCCESS);
    fx.SetFloatParameter(3, 0.0f);  // "Min Face Size" 0: the smaller astronaut's face is small

    imageio::Image frame{W, H, std::vector<unsigned char>(static_cast<size_t>(W) * H * 4)};
    imageio::Image matte = frame;
    GLuint input = 0;
    // The first 30 frames are processed but not judged, which leaves 90 that count.
    constexpr int played = 120, warmUp = 30;
    int framesWithLargeFace = 0, strayBoxes = 0;
    std::map<int, int> idsOnLargeFace;
    for (int index = 0; index < played; ++index) {
        renderFrame(scene, index, clipFrames, frame, matte);
        if (input)
            glDeleteTextures(1, &input);
        input = testgl::makeTexture(W, H, bottomUp(frame));
        FFGLTextureStruct texture{W, H, W, H, input};
        FFGLTextureStruct* inputs[] = {&texture};
        ProcessOpenGLStruct data{1, inputs, output.framebuffer};
        ASSERT_EQ(fx.ProcessOpenGL(&data), FF_SUCCESS);
        glFinish();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (index < warmUp)
            continue;

        const FaceSpot large = astronautFace(scene, 2, index), small = astronautFace(scene, 1, index);
        bool largeFound = false;
        for (const Target* t : SentinexTestAccess::shown(fx)) {
            if (t->kind != Face || t->opacity < 0.5f)
                continue;
            // Box centres are normalised, so the distance below is scaled back to pixels, where
            // both axes have the same unit.
            const float x = t->smoothBox.x + t->smoothBox.w / 2, y = t->smoothBox.y + t->smoothBox.h / 2;
            auto near = [&](const FaceSpot& f) {
                // The reach grows with the face: a side of 95 pixels allows 47.5 + 12 = 59.5.
                return std::hypot((x - f.x) * W, (y - f.y) * H) < 0.5f * f.side + 12.0f;
            };
            // The large face is tested first, so a box within reach of both faces counts for the
            // large one.
            if (near(large)) {
                largeFound = true;
                ++idsOnLargeFace[t->id];
                EXPECT_NEAR(t->smoothBox.w * W, large.side, 0.5f * large.side) << "frame " << index;
            } else if (!near(small)) {
                ++strayBoxes;
            }
        }
        framesWithLargeFace += largeFound ? 1 : 0;
    }
    fx.DeInitGL();
    glDeleteTextures(1, &input);
    output.release();

    // 72 of the 90 judged frames.
    EXPECT_GE(framesWithLargeFace, (played - warmUp) * 8 / 10);
    ASSERT_FALSE(idsOnLargeFace.empty());
    int mostFrames = 0;
    for (const auto& [id, frames] : idsOnLargeFace)
        mostFrames = std::max(mostFrames, frames);
    // One id must cover nine tenths of the hits: with 72 of them, integer division asks for 64.
    EXPECT_GE(mostFrames, framesWithLargeFace * 9 / 10) << "the large face kept changing its id";
    EXPECT_LE(strayBoxes, (played - warmUp) / 10) << "boxes away from every face";
}

#endif
