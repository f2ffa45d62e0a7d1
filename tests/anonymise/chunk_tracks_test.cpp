#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "anonymise/chunk_tracks.h"
#include "tests/anonymise/camera_clip.h"

namespace {

constexpr int32_t frameWidth = 1280, frameHeight = 720;

// A busy clip as the first pass gives it: many faces walking, some fast, coming and going, missed in
// runs, some found only weakly, lone false boxes, and shots cut apart (the signatures show the cuts).
struct Clip {
    std::vector<int64_t> pts;
    std::vector<double> times;
    std::vector<std::vector<FaceBox>> faces;
    std::vector<FrameSignature> signatures;
    std::vector<PictureMotion> motion;
};

// Each shot a photo of its own, slowly panned.
FrameSignature pictureSignature(int shot, int frame) {
    const char* photos[] = {"astronaut.png", "coffee.png", "chelsea.png", "rocket.jpg"};
    const imageio::Image& image = cameraclip::photo(photos[shot % 4]);
    const cameraclip::View view{&image, 0.4f * image.width + 1.5f * static_cast<float>(frame % 80 < 40 ? frame % 40 : 40 - frame % 40), 0.5f * image.height};
    constexpr int32_t w = 160, h = 90;
    return frameSignature(cameraclip::render(view, w, h).data(), w, h);
}

// `flashFrames` show another picture (something passing the lens, a frame or two): no cut.
Clip busyClip(int frames, const std::vector<int>& cutFrames, const std::vector<int>& flashFrames, double fps,
              unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    struct Walker {
        float x, y, vx, vy, side;
        int from, to;
        float score;
    };
    std::vector<Walker> walkers;
    for (int k = 0; k < 16; ++k) {
        const bool fast = k % 4 == 0;
        const float speed = fast ? 25.0f : 4.0f;
        const int from = static_cast<int>(unit(rng) * frames * 0.7f);
        walkers.push_back({100 + unit(rng) * 1000, 80 + unit(rng) * 500, (unit(rng) - 0.5f) * 2 * speed,
                           (unit(rng) - 0.5f) * speed, 30 + unit(rng) * 90, from,
                           from + 20 + static_cast<int>(unit(rng) * frames), k % 5 == 1 ? 3.0f : 8.0f});
    }
    Clip clip;
    int shot = 0;
    for (int i = 0; i < frames; ++i) {
        if (std::find(cutFrames.begin(), cutFrames.end(), i) != cutFrames.end())
            ++shot;
        clip.pts.push_back(i * 512);
        clip.times.push_back(i / fps);
        const bool flash = std::find(flashFrames.begin(), flashFrames.end(), i) != flashFrames.end();
        clip.signatures.push_back(pictureSignature(flash ? shot + 2 : shot, i));
        // The camera sways and now and then whips; its move is not measured across a cut, in a flash
        // or at times in between.
        const bool cut = std::find(cutFrames.begin(), cutFrames.end(), i) != cutFrames.end();
        PictureMotion move;
        move.known = i > 0 && !cut && !flash && unit(rng) > 0.1f;
        move.dx = 6.0f * std::sin(i * 0.07f) + (i % 90 < 6 ? 40.0f : 0.0f) + (unit(rng) - 0.5f);
        move.dy = 2.0f * std::cos(i * 0.05f) + (unit(rng) - 0.5f) * 0.5f;
        clip.motion.push_back(move);
        std::vector<FaceBox> found;
        for (size_t k = 0; k < walkers.size(); ++k) {
            Walker& w = walkers[k];
            // Its own walk and the camera's move; leaving one side, another face comes in at the other.
            w.x += w.vx + move.dx;
            w.y += w.vy + move.dy;
            w.x = std::fmod(w.x + frameWidth, static_cast<float>(frameWidth));
            if (w.x < 0 || w.x > frameWidth)
                w.vx = -w.vx;
            if (w.y < 0 || w.y > frameHeight)
                w.vy = -w.vy;
            // Unseen in runs of a few frames to over a second, now and then.
            const bool missed = (i + 37 * static_cast<int>(k)) % 97 < (k % 3 == 0 ? 40 : 6) || unit(rng) < 0.08f;
            // The cascade finds faces inside the picture only.
            const bool inside = w.x - w.side > 0 && w.x + w.side < frameWidth && w.y - w.side > 0 &&
                                w.y + w.side < frameHeight;
            if (i < w.from || i >= w.to || missed || !inside)
                continue;
            const float jitter = 0.04f * w.side;
            found.push_back({w.x + (unit(rng) - 0.5f) * jitter, w.y + (unit(rng) - 0.5f) * jitter,
                             w.side * (1 + (unit(rng) - 0.5f) * 0.08f), w.side * (1 + (unit(rng) - 0.5f) * 0.08f),
                             w.score + unit(rng)});
        }
        if (unit(rng) < 0.15f)
            found.push_back({unit(rng) * 1200, unit(rng) * 650, 40, 40, 2.6f});  // a lone weak false box
        clip.faces.push_back(found);
    }
    return clip;
}

std::string describe(const CoverBox& b) {
    return "track " + std::to_string(b.track) + " at " + std::to_string(b.x) + "," + std::to_string(b.y) + " " +
           std::to_string(b.w) + "x" + std::to_string(b.h) + (b.detected ? " detected" : " filled in");
}

// The boxes, their track numbers and their order, tracked a stretch at a time as the first pass goes
// on, are those of the whole clip tracked at once: the second pass can start early and draw the same.
TEST(ChunkTracks, StretchByStretchEqualsTheWholeClip) {
    struct Case {
        const char* name;
        int frames;
        std::vector<int> cuts, flashes;
        double fps;
        unsigned seed;
    };
    const std::vector<Case> cases = {
        {"one shot", 420, {}, {}, 30.0, 1},
        {"cuts and flashes", 480, {100, 131, 300}, {64, 200, 201, 250, 251}, 30.0, 2},
        {"a cut right after the start and before the end", 300, {2, 296}, {}, 30.0, 3},
        {"25 frames a second", 400, {250}, {96, 97}, 25.0, 4},
        {"60 frames a second", 420, {200}, {}, 60.0, 5},
    };
    const ClipTracking tracking;
    for (const Case& c : cases) {
        const Clip clip = busyClip(c.frames, c.cuts, c.flashes, c.fps, c.seed);
        const std::vector<bool> cuts = findCuts(clip.signatures);
        for (int f : c.cuts)
            ASSERT_TRUE(cuts[f]) << c.name << ": the pictures show no cut at " << f;
        ASSERT_EQ(std::count(cuts.begin(), cuts.end(), true), static_cast<long>(c.cuts.size())) << c.name;
        const auto whole = trackClip(clip.faces, clip.times, cuts, clip.motion, frameWidth, frameHeight, tracking);
        for (size_t chunk : {size_t{11}, ChunkTracks::defaultChunkFrames, size_t{2000}}) {
            ChunkTracks tracks(frameWidth, frameHeight, tracking, chunk);
            std::vector<FrameCover> covers;
            for (int i = 0; i < c.frames; ++i) {
                tracks.add(clip.pts[i], clip.times[i], clip.faces[i], clip.signatures[i], clip.motion[i]);
                for (FrameCover& cover : tracks.takeFinal())
                    covers.push_back(std::move(cover));
                // Nothing is final before its reach has been read.
                if (!covers.empty() && i + 1 < c.frames) {
                    EXPECT_LE(clip.times[covers.back().index] + tracking.reachSeconds, clip.times[i] + 1e-9)
                        << c.name << ", chunk " << chunk;
                }
            }
            tracks.finish();
            for (FrameCover& cover : tracks.takeFinal())
                covers.push_back(std::move(cover));
            ASSERT_EQ(covers.size(), whole.size()) << c.name << ", chunk " << chunk;
            for (size_t i = 0; i < covers.size(); ++i) {
                SCOPED_TRACE(std::string(c.name) + ", chunk " + std::to_string(chunk) + ", frame " + std::to_string(i));
                ASSERT_EQ(covers[i].index, i);
                EXPECT_EQ(covers[i].pts, clip.pts[i]);
                EXPECT_EQ(covers[i].time, clip.times[i]);
                ASSERT_EQ(covers[i].boxes.size(), whole[i].size());
                for (size_t k = 0; k < whole[i].size(); ++k)
                    EXPECT_EQ(describe(covers[i].boxes[k]), describe(whole[i][k]));
            }
        }
    }
}

TEST(ChunkTracks, AnEmptyOrOneFrameClipComesOutWhole) {
    const ClipTracking tracking;
    ChunkTracks empty(frameWidth, frameHeight, tracking);
    empty.finish();
    EXPECT_TRUE(empty.takeFinal().empty());

    ChunkTracks one(frameWidth, frameHeight, tracking);
    one.add(7, 0.5, {{100, 100, 80, 80, 9.0f}}, pictureSignature(0, 0), PictureMotion{});
    EXPECT_TRUE(one.takeFinal().empty());
    one.finish();
    const std::vector<FrameCover> covers = one.takeFinal();
    ASSERT_EQ(covers.size(), 1u);
    EXPECT_EQ(covers[0].pts, 7);
    ASSERT_EQ(covers[0].boxes.size(), 1u);
    EXPECT_EQ(covers[0].boxes[0].track, 0);
    EXPECT_TRUE(covers[0].boxes[0].detected);
}

}  // namespace
