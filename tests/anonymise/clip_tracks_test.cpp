#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "anonymise/clip_tracks.h"

namespace {

constexpr int32_t frameWidth = 1280, frameHeight = 720;
constexpr double fps = 30.0;

struct Face {
    float cx, cy, side;
};

// A face's true place in frame i, or nothing where it is not in the picture.
using Path = std::function<bool(int, Face&)>;

struct Clip {
    std::vector<std::vector<FaceBox>> detections;
    std::vector<double> times;
    std::vector<bool> cuts;
    std::vector<PictureMotion> motion;  // none measured unless a test says
};

// Detections of the faces along their paths, with the cascade's jitter of a few per cent of the side,
// except in the frames `missed` names.
Clip detect(int frames, const std::vector<Path>& paths, const std::function<bool(int, size_t)>& missed,
            float score = 10.0f) {
    std::mt19937 rng(7);
    std::normal_distribution<float> jitter(0.0f, 0.04f);
    Clip clip;
    clip.detections.resize(frames);
    clip.cuts.assign(frames, false);
    for (int i = 0; i < frames; ++i) {
        clip.times.push_back(i / fps);
        for (size_t p = 0; p < paths.size(); ++p) {
            Face face;
            if (!paths[p](i, face) || missed(i, p))
                continue;
            const float s = face.side * (1.0f + jitter(rng));
            const float cx = face.cx + face.side * jitter(rng), cy = face.cy + face.side * jitter(rng);
            clip.detections[i].push_back(FaceBox{cx - 0.5f * s, cy - 0.5f * s, s, s, score});
        }
    }
    return clip;
}

Path moving(float x0, float y0, float vx, float vy, float side, int from = 0, int to = 1 << 30) {
    return [=](int i, Face& f) {
        f = Face{x0 + vx * i, y0 + vy * i, side};
        return i >= from && i < to;
    };
}

auto never = [](int, size_t) { return false; };

bool covers(const CoverBox& b, float x, float y) { return x >= b.x && x <= b.x + b.w && y >= b.y && y <= b.y + b.h; }

// The share of the face's square inside the frame that the frame's boxes cover, on a grid of
// 10 x 10 points.
float coveredShare(const std::vector<CoverBox>& boxes, const Face& f) {
    int inside = 0, points = 0;
    for (int a = 0; a < 10; ++a)
        for (int b = 0; b < 10; ++b) {
            const float x = f.cx + f.side * ((a + 0.5f) / 10 - 0.5f), y = f.cy + f.side * ((b + 0.5f) / 10 - 0.5f);
            if (x < 0 || x > frameWidth || y < 0 || y > frameHeight)
                continue;
            ++points;
            for (const CoverBox& box : boxes)
                if (covers(box, x, y)) {
                    ++inside;
                    break;
                }
        }
    return points > 0 ? static_cast<float>(inside) / points : 1.0f;
}

std::vector<std::vector<CoverBox>> track(const Clip& clip, const ClipTracking& tracking = ClipTracking{}) {
    return trackClip(clip.detections, clip.times, clip.cuts, clip.motion, frameWidth, frameHeight, tracking);
}

// The tracking of --cover-weak: texture-like weak tracks and framing boxes shown too.
ClipTracking coveringWeak() {
    ClipTracking tracking;
    tracking.hideTextureTracks = false;
    return tracking;
}

}  // namespace

// Every frame where a face is in the picture and a detection of it lies within the track's reach,
// the face is covered whole, and by one track.
TEST(TrackClip, CoversEveryFaceFrameOfATrack) {
    struct Case {
        std::string name;
        std::vector<Path> paths;
        std::function<bool(int, size_t)> missed;
    };
    const std::vector<Case> cases = {
        {"still face", {moving(600, 300, 0, 0, 60)}, never},
        {"slow pan", {moving(200, 300, 4, 0, 50)}, never},
        {"fast pan, a face side a frame", {moving(100, 300, 50, 2, 50)}, never},
        {"fast pan of a group, faces a side and a half apart", {moving(100, 300, 45, 0, 40), moving(160, 300, 45, 0, 40),
                                                                moving(130, 360, 45, 0, 40)}, never},
        {"zoom in", {[](int i, Face& f) { f = Face{640, 360, 30.0f * std::pow(1.05f, static_cast<float>(i))}; return true; }}, never},
        {"every third frame missed", {moving(300, 300, 10, 3, 45)}, [](int i, size_t) { return i % 3 == 1; }},
        {"gap of 0.4 s while moving", {moving(300, 300, 12, 0, 45)}, [](int i, size_t) { return i >= 10 && i < 22; }},
        {"accelerating", {[](int i, Face& f) { f = Face{100 + 0.8f * i * i, 300, 50}; return true; }}, never},
    };
    for (const Case& c : cases) {
        const int frames = 40;
        const Clip clip = detect(frames, c.paths, c.missed);
        const auto boxes = track(clip);
        for (size_t p = 0; p < c.paths.size(); ++p) {
            std::set<int32_t> ids;
            for (int i = 0; i < frames; ++i) {
                Face f;
                if (!c.paths[p](i, f) || f.cx < 0 || f.cx > frameWidth)
                    continue;
                EXPECT_GE(coveredShare(boxes[i], f), 0.97f) << c.name << ", face " << p << ", frame " << i;
                // The face's own box is the one centred nearest to it, while clipping leaves its centre.
                const CoverBox* nearest = nullptr;
                float best = 1e9f;
                for (const CoverBox& b : boxes[i]) {
                    const float d = std::hypot(b.x + 0.5f * b.w - f.cx, b.y + 0.5f * b.h - f.cy);
                    if (d < best) {
                        best = d;
                        nearest = &b;
                    }
                }
                const bool whole = f.cx - 0.5f * f.side >= 0 && f.cx + 0.5f * f.side <= frameWidth;
                if (whole && nearest != nullptr && nearest->detected)
                    ids.insert(nearest->track);
            }
            EXPECT_EQ(ids.size(), 1u) << c.name << ", face " << p;
        }
    }
}

TEST(TrackClip, SmoothsWithoutLag) {
    // Moving 20 px a frame: a box that trailed by a frame would sit 20 px behind.
    const Path path = moving(100, 300, 20, 0, 60);
    const Clip clip = detect(40, {path}, never);
    const auto boxes = track(clip);
    for (int i = 5; i < 35; ++i) {
        ASSERT_EQ(boxes[i].size(), 1u) << i;
        Face f;
        path(i, f);
        const CoverBox& b = boxes[i][0];
        EXPECT_NEAR(b.x + 0.5f * b.w, f.cx, 4.0f) << i;
        EXPECT_NEAR(b.y + 0.5f * b.h, f.cy, 4.0f) << i;
    }
}

TEST(TrackClip, GrowsAMovingFacesBox) {
    const Clip still = detect(30, {moving(600, 300, 0, 0, 60)}, never);
    const Clip fast = detect(30, {moving(100, 300, 30, 0, 60)}, never);
    const CoverBox a = track(still)[15][0], b = track(fast)[15][0];
    EXPECT_GT(b.w, a.w + 30.0f * 30.0f * ClipTracking{}.motionSeconds);
    EXPECT_NEAR(b.h, a.h, 0.1f * a.h);
}

TEST(TrackClip, BridgesGapsAndJoinsSureTracksAcrossLongerOnes) {
    const Path path = moving(300, 300, 5, 0, 50);
    auto trackCount = [](const std::vector<std::vector<CoverBox>>& boxes) {
        std::set<int32_t> ids;
        for (const auto& frame : boxes)
            for (const CoverBox& b : frame)
                ids.insert(b.track);
        return ids.size();
    };
    auto missed = [](int from, int to) { return [=](int i, size_t) { return i >= from && i < to; }; };
    // Half a second unseen: linked, whatever the scores.
    EXPECT_EQ(trackCount(track(detect(40, {path}, missed(10, 25), 2.5f))), 1u);
    // 1.33 s unseen: two sure tracks whose motions meet are joined and the gap is covered; weak ones
    // are not, and neither are sure ones 2 s apart.
    const auto joined = track(detect(70, {path}, missed(10, 50)));
    EXPECT_EQ(trackCount(joined), 1u);
    for (int i = 10; i < 50; ++i) {
        Face f;
        path(i, f);
        EXPECT_GE(coveredShare(joined[i], f), 0.97f) << i;
    }
    const auto weak = track(detect(70, {path}, missed(10, 50), 2.5f));
    EXPECT_EQ(trackCount(weak), 2u);
    EXPECT_TRUE(weak[30].empty());
    EXPECT_EQ(trackCount(track(detect(90, {path}, missed(10, 70)))), 2u);
}

TEST(TrackClip, ExtendsTracksWithTheirMotionWithinShotAndFrame) {
    const Path path = moving(300, 300, 10, 0, 50, 10, 30);
    Clip clip = detect(40, {path}, never);
    const auto boxes = track(clip);
    const int reach = static_cast<int>(ClipTracking{}.sureExtendSeconds * fps + 1e-6);
    for (int i = 10 - reach; i < 30 + reach; ++i) {
        ASSERT_EQ(boxes[i].size(), 1u) << i;
        EXPECT_EQ(boxes[i][0].detected, i >= 10 && i < 30) << i;
        // The face was there before it was found and after it was lost: the box runs on with it.
        Face f;
        moving(300, 300, 10, 0, 50)(i, f);
        EXPECT_GE(coveredShare(boxes[i], f), 0.97f) << i;
    }
    EXPECT_TRUE(boxes[10 - reach - 1].empty());
    EXPECT_TRUE(boxes[30 + reach].empty());

    // A cut stops the extension on either side, and so does the frame's edge.
    clip.cuts[8] = clip.cuts[32] = true;
    const auto cut = track(clip);
    EXPECT_TRUE(cut[7].empty());
    EXPECT_FALSE(cut[8].empty());
    EXPECT_FALSE(cut[31].empty());
    EXPECT_TRUE(cut[32].empty());
    const auto leaving = track(detect(40, {moving(1150, 300, 40, 0, 50, 0, 4)}, never));
    for (int i = 0; i < 40; ++i)
        for (const CoverBox& b : leaving[i]) {
            EXPECT_GE(b.x, 0.0f);
            EXPECT_LE(b.x + b.w, static_cast<float>(frameWidth) + 1e-3f);
        }
}

TEST(TrackClip, NoTrackCrossesACut) {
    // Two shots with a face at nearly the same place: without the cut they would be one track.
    Clip clip = detect(40, {moving(600, 300, 2, 0, 60, 0, 20), moving(620, 310, 2, 0, 60, 20, 40)}, never);
    clip.cuts[20] = true;
    const auto boxes = track(clip);
    std::set<int32_t> before, after;
    for (int i = 0; i < 40; ++i)
        for (const CoverBox& b : boxes[i])
            (i < 20 ? before : after).insert(b.track);
    EXPECT_EQ(before.size(), 1u);
    EXPECT_EQ(after.size(), 1u);
    EXPECT_NE(*before.begin(), *after.begin());
}

TEST(TrackClip, DropsAWeakLoneDetectionOnlyWithoutSupport) {
    struct Case {
        std::string name;
        std::vector<std::pair<int, FaceBox>> detections;
        bool kept;  // whether frame 10's box stays
    };
    const FaceBox weak{400, 300, 40, 40, 2.5f};
    FaceBox strong = weak;
    strong.score = 20.0f;
    FaceBox nearby = weak;
    nearby.x += 30;  // too far for a link at once, close enough to support
    nearby.w = nearby.h = 56;
    FaceBox far = weak;
    far.x += 300;
    const std::vector<Case> cases = {
        {"weak and alone", {{10, weak}}, false},
        {"strong and alone", {{10, strong}}, true},
        {"weak with a detection two frames later", {{10, weak}, {12, nearby}}, true},
        {"weak with a detection elsewhere", {{10, weak}, {11, far}}, false},
    };
    for (const Case& c : cases) {
        Clip clip = detect(30, {}, never);
        for (const auto& [frame, box] : c.detections)
            clip.detections[frame].push_back(box);
        const auto boxes = track(clip);
        bool found = false;
        for (const CoverBox& b : boxes[10])
            found |= covers(b, weak.x + 20, weak.y + 20);
        EXPECT_EQ(found, c.kept) << c.name;
    }
}

// The cascade's weak boxes are as often on texture as on faces: a stretch of a track without a
// trusted detection covers little more than the face as found. A face found only weakly and now and
// then stays covered in every frame between its detections, its centre and nearly all of it.
TEST(TrackClip, CoversAWeakTrackCloseToTheFaceAndKeepsItCovered) {
    struct Case {
        std::string name;
        int every;    // found in every this many frames
        float score;  // of every detection
    };
    const std::vector<Case> cases = {
        {"found weakly in every frame", 1, 3.0f},
        {"found weakly in every 14th frame", 14, 3.0f},
        {"found surely in every frame", 1, 9.0f},
        {"found surely in every 14th frame", 14, 9.0f},
    };
    const Path face = moving(600, 300, 1, 0, 60);
    std::vector<float> widths;  // of the box in frame 31, a frame with a detection
    for (const Case& c : cases) {
        const int frames = 60;
        const Clip clip = detect(frames, {face}, [&](int i, size_t) { return (i - 3) % c.every != 0 || i < 3 || i > 57; },
                                 c.score);
        const auto boxes = track(clip);
        const int last = 3 + (57 - 3) / c.every * c.every;
        for (int i = 3; i <= last; ++i) {
            Face f;
            face(i, f);
            EXPECT_GE(coveredShare(boxes[i], f), 0.85f) << c.name << ", frame " << i;
            bool centre = false;
            for (const CoverBox& b : boxes[i])
                centre |= covers(b, f.cx, f.cy);
            EXPECT_TRUE(centre) << c.name << ", frame " << i;
        }
        ASSERT_EQ(boxes[31].size(), 1u) << c.name;
        widths.push_back(boxes[31][0].w);
    }
    for (size_t k : {0u, 1u}) {
        EXPECT_GE(widths[k], 0.95f * 60.0f) << cases[k].name;
        EXPECT_LT(widths[k], widths[k + 2] - 0.03f * 60.0f) << cases[k].name;
    }
}

// The windows a detection was merged from, as the face finding describes them.
struct Windows {
    int32_t count, upright;
    bool turnedSearched;
    float placeSpread, sizeSpread;
};

void describe(Clip& clip, const Windows& w, int from = 0, int to = 1 << 30) {
    for (int i = from; i < std::min<int>(to, static_cast<int>(clip.detections.size())); ++i)
        for (FaceBox& f : clip.detections[i]) {
            f.windows = w.count;
            f.uprightWindows = w.upright;
            f.turnedSearched = w.turnedSearched;
            f.placeSpread = w.placeSpread;
            f.sizeSpread = w.sizeSpread;
        }
}

bool coversCentre(const std::vector<CoverBox>& boxes, const Face& f) {
    for (const CoverBox& b : boxes)
        if (covers(b, f.cx, f.cy))
            return true;
    return false;
}

// Texture holds its place and size as a face does, but the windows found on it scatter and the turned
// scans take it less often: a weak track shows boxes only near detections that look like a face.
TEST(TrackClip, ShowsAWeakTrackOnlyNearDetectionsThatLookLikeAFace) {
    const Windows face{9, 5, true, 0.1f, 0.15f};
    struct Case {
        std::string name;
        float score;
        Windows windows;
        bool shown;
    };
    const std::vector<Case> cases = {
        {"weak, windows close together, both scans", 3.0f, face, true},
        {"weak, windows scattered in place", 3.0f, {9, 5, true, 0.3f, 0.15f}, false},
        {"weak, windows scattered in size", 3.0f, {9, 5, true, 0.1f, 0.45f}, false},
        {"weak, the upright scan alone where both search", 3.0f, {9, 9, true, 0.1f, 0.15f}, false},
        {"weak, upright alone, smaller than the turned scans search", 3.0f, {9, 9, false, 0.1f, 0.15f}, true},
        {"weak, no windows described", 3.0f, {0, 0, false, 0.0f, 0.0f}, true},
        {"trusted, windows scattered", 9.0f, {9, 5, true, 0.3f, 0.45f}, true},
    };
    const Path path = moving(500, 300, 2, 0, 50);
    for (const Case& c : cases) {
        Clip clip = detect(60, {path}, [](int i, size_t) { return i % 3 != 0; }, c.score);
        describe(clip, c.windows);
        const auto boxes = track(clip);
        const auto coveringAll = track(clip, coveringWeak());
        for (int i = 0; i < 58; ++i) {
            Face f;
            path(i, f);
            if (c.shown) {
                EXPECT_TRUE(coversCentre(boxes[i], f)) << c.name << ", frame " << i;
            } else {
                EXPECT_TRUE(boxes[i].empty()) << c.name << ", frame " << i;
            }
            EXPECT_TRUE(coversCentre(coveringAll[i], f)) << c.name << ", covering weak tracks, frame " << i;
        }
    }
    // One face-like detection among scattered ones holds the track's boxes for faceEvidenceSeconds
    // either way of it, and no farther: what decides a frame lies near it, as for a segment of a clip.
    Clip clip = detect(150, {path}, [](int i, size_t) { return i % 3 != 0; }, 3.0f);
    describe(clip, {9, 5, true, 0.3f, 0.15f});
    describe(clip, face, 60, 61);
    const auto boxes = track(clip);
    const int evidence = static_cast<int>(ClipTracking{}.faceEvidenceSeconds * fps + 1e-6);
    for (int i = 0; i < 150; ++i) {
        Face f;
        path(i, f);
        if (std::abs(i - 60) <= evidence) {
            EXPECT_TRUE(coversCentre(boxes[i], f)) << "frame " << i;
        } else if (std::abs(i - 60) > evidence + 3) {
            EXPECT_TRUE(boxes[i].empty()) << "frame " << i;
        }
    }
}

// A weak box around a trusted face much smaller than itself frames that face (or a group with it, as
// a blurred pan shows them): it is left out, and the face keeps its own box.
TEST(TrackClip, LeavesOutAWeakBoxThatFramesATrustedFace) {
    struct Case {
        std::string name;
        float side;    // of the weak box, centred on the trusted face's centre plus `offset`
        float offset;  // px to the right
        bool kept;
    };
    const std::vector<Case> cases = {
        {"four times the face, around it", 200.0f, 0.0f, false},
        {"four times the face, the face off its centre", 200.0f, 70.0f, false},
        {"1.7 times the face, around it", 85.0f, 0.0f, true},
        {"four times the face, beside it", 200.0f, 160.0f, true},
    };
    const Path trusted = moving(500, 300, 2, 0, 50);
    for (const Case& c : cases) {
        Clip clip = detect(40, {trusted}, never, 20.0f);
        const Clip weak = detect(40, {moving(500 + c.offset, 300, 2, 0, c.side)}, never, 4.0f);
        for (int i = 0; i < 40; ++i)
            clip.detections[i].push_back(weak.detections[i][0]);
        const auto boxes = track(clip);
        const auto coveringAll = track(clip, coveringWeak());
        for (int i = 0; i < 40; ++i) {
            Face f;
            trusted(i, f);
            EXPECT_TRUE(coversCentre(boxes[i], f)) << c.name << ", frame " << i;
            EXPECT_EQ(boxes[i].size(), c.kept ? 2u : 1u) << c.name << ", frame " << i;
            EXPECT_EQ(coveringAll[i].size(), 2u) << c.name << ", covering weak tracks, frame " << i;
        }
    }
}

TEST(TrackClip, FollowsTheFrameTimes) {
    // Variable frame rate: the same motion sampled unevenly is bridged and fitted by time, not by count.
    Clip clip = detect(40, {moving(300, 300, 6, 0, 50)}, [](int i, size_t) { return i >= 15 && i < 20; });
    for (int i = 20; i < 40; ++i)
        clip.times[i] += 0.4;  // a 0.43 s pause between frames 19 and 20
    const auto boxes = track(clip);
    for (int i = 0; i < 40; ++i)
        EXPECT_FALSE(boxes[i].empty()) << i;
    const auto again = track(clip);
    for (int i = 0; i < 40; ++i) {
        ASSERT_EQ(again[i].size(), boxes[i].size());
        for (size_t k = 0; k < boxes[i].size(); ++k)
            EXPECT_EQ(again[i][k].x, boxes[i][k].x);
    }
}

TEST(TrackClip, ReachesFartherWhereSure) {
    const Path path = moving(300, 300, 4, 0, 50, 20, 40);
    const ClipTracking tracking;
    for (const float score : {10.0f, 2.5f}) {
        const auto boxes = track(detect(60, {path}, never, score));
        const double reach = score >= tracking.weakScore ? tracking.sureExtendSeconds : tracking.extendSeconds;
        const int frames = static_cast<int>(reach * fps + 1e-6);
        EXPECT_FALSE(boxes[20 - frames].empty()) << score;
        EXPECT_TRUE(boxes[20 - frames - 1].empty()) << score;
        EXPECT_FALSE(boxes[39 + frames].empty()) << score;
        EXPECT_TRUE(boxes[39 + frames + 1].empty()) << score;
    }
}

// A stretch of a clip tracked with reachSeconds of the clip on either side gets the boxes that the
// whole clip gets there: segments of a long file can run apart and be joined.
TEST(TrackClip, ASegmentWithItsReachMatchesTheWholeClip) {
    const int frames = 360;
    std::vector<Path> paths = {
        moving(100, 200, 3, 0.5f, 60, 0, 270),                             // leaves at frame 270
        moving(900, 400, -2, 0, 45, 40, 300),                              // in and out
        [](int i, Face& f) { f = Face{640 + 200 * std::sin(i * 0.02f), 500, 70}; return true; },  // swaying
    };
    // Unseen now and then, for 0.4 s and for 1.2 s; the first face only weakly found after 2 s, so
    // that how far it reaches after its last detection is decided where it was last seen.
    Clip clip = detect(frames, paths, [](int i, size_t p) {
        return (p == 1 && i >= 100 && i < 112) || (p == 2 && i >= 150 && i < 186) || (p == 0 && i % 7 == 3);
    });
    for (int i = 60; i < frames; ++i) {
        Face first;
        if (paths[0](i, first))
            for (FaceBox& f : clip.detections[i])
                if (std::hypot(f.x + 0.5f * f.w - first.cx, f.y + 0.5f * f.h - first.cy) < 0.5f * first.side)
                    f.score = 2.5f;
    }
    clip.cuts[320] = true;
    // Once as the detections alone tell it, once with the picture's motion measured: a camera swaying
    // left and right, with a whip pan at frame 200.
    Clip moved = clip;
    moved.motion.resize(frames);
    float offset = 0.0f;
    for (int i = 1; i < frames; ++i) {
        const float step = i >= 200 && i < 205 ? 90.0f : 6.0f * std::sin(i * 0.05f);
        offset += step;
        moved.motion[i] = PictureMotion{true, step, 0.5f};
        for (FaceBox& f : moved.detections[i]) {
            f.x += offset;
            f.y += 0.5f * i;
        }
        if (i >= 199 && i < 206)
            moved.detections[i].clear();
    }
    for (const Clip& c : {clip, moved}) {
        const auto whole = track(c);
        const ClipTracking tracking;
        const int reach = static_cast<int>(std::ceil(tracking.reachSeconds * fps));
        // Track numbers and the order of a frame's boxes follow where tracking began; the boxes do not.
        auto sorted = [](std::vector<CoverBox> list) {
            std::sort(list.begin(), list.end(), [](const CoverBox& a, const CoverBox& b) { return a.x < b.x; });
            return list;
        };
        for (const auto& [from, to] : {std::pair{90, 140}, std::pair{140, 230}, std::pair{230, 300}, std::pair{300, 360}}) {
            const int first = std::max(0, from - reach), end = std::min(frames, to + reach);
            Clip part;
            part.detections.assign(c.detections.begin() + first, c.detections.begin() + end);
            part.times.assign(c.times.begin() + first, c.times.begin() + end);
            part.cuts.assign(c.cuts.begin() + first, c.cuts.begin() + end);
            part.cuts[0] = false;
            if (!c.motion.empty())
                part.motion.assign(c.motion.begin() + first, c.motion.begin() + end);
            const auto boxes = track(part);
            for (int i = from; i < to; ++i) {
                const auto a = sorted(whole[i]);
                const auto b = sorted(boxes[i - first]);
                ASSERT_EQ(a.size(), b.size()) << "frame " << i << " of segment " << from << "-" << to;
                for (size_t k = 0; k < a.size(); ++k) {
                    EXPECT_NEAR(a[k].x, b[k].x, 1e-3f) << i;
                    EXPECT_NEAR(a[k].y, b[k].y, 1e-3f) << i;
                    EXPECT_NEAR(a[k].w, b[k].w, 1e-3f) << i;
                    EXPECT_EQ(a[k].detected, b[k].detected) << i;
                }
            }
        }
    }
}

namespace {

// A camera panning over still faces: the picture moves by motionX(i) pixels into frame i, and a face
// is found only in frames where the picture moves less than `sharpBelow` pixels a frame into them and
// out of them (faster, it is blurred past finding). Faces are given by where they are in frame 0.
struct Pan {
    Clip clip;
    std::vector<float> offset;  // how far the picture has moved since frame 0
};

Pan pan(int frames, const std::function<float(int)>& motionX, const std::vector<Face>& faces, float sharpBelow) {
    Pan p;
    p.offset.assign(frames, 0.0f);
    for (int i = 1; i < frames; ++i)
        p.offset[i] = p.offset[i - 1] + motionX(i);
    p.clip = detect(frames, {}, never);
    p.clip.motion.resize(frames);
    for (int i = 1; i < frames; ++i)
        p.clip.motion[i] = PictureMotion{true, motionX(i), 0.0f};
    for (int i = 0; i < frames; ++i) {
        const bool sharp = std::fabs(i > 0 ? motionX(i) : 0.0f) < sharpBelow &&
                           std::fabs(i + 1 < frames ? motionX(i + 1) : 0.0f) < sharpBelow;
        for (const Face& f : faces) {
            const float cx = f.cx + p.offset[i];
            if (sharp && cx - 0.5f * f.side >= 0 && cx + 0.5f * f.side <= frameWidth)
                p.clip.detections[i].push_back(FaceBox{cx - 0.5f * f.side, f.cy - 0.5f * f.side, f.side, f.side, 10.0f});
        }
    }
    return p;
}

}  // namespace

// Where the picture's motion is measured, a track follows it before its face is first found, after
// it is lost and across the frames between, as far as a fast move lasts: faces that come into the
// frame during a fast pan, or whose box a whip pan would take away, stay covered.
TEST(TrackClip, FollowsThePicturesMotionThroughFastMoves) {
    struct Case {
        std::string name;
        std::function<float(int)> motionX;
        std::vector<Face> faces;  // in frame 0
    };
    const std::vector<Case> cases = {
        // A fast pan from frame 5 that slows down at frame 20: the first face leaves during it, the
        // second comes in at frame 16, blurred.
        {"faces leaving and entering during a fast pan", [](int i) { return i < 5 ? 0.0f : i <= 20 ? -40.0f : -4.0f; },
         {{700, 300, 60}, {1700, 400, 60}}},
        // Still, a whip pan of 150 px a frame, still again: faces are found before and after it only.
        {"whip pan", [](int i) { return i >= 16 && i < 22 ? -150.0f : 0.0f; },
         {{300, 300, 70}, {1100, 350, 60}, {1500, 200, 80}}},
        // Shaking back and forth a little while panning fast.
        {"shaking pan", [](int i) { return -6.0f - 14.0f * std::sin(1.3f * i); }, {{1000, 300, 80}, {1400, 360, 60}}},
    };
    for (const Case& c : cases) {
        const int frames = 40;
        const Pan p = pan(frames, c.motionX, c.faces, 10.0f);
        const auto boxes = track(p.clip);
        for (size_t k = 0; k < c.faces.size(); ++k) {
            // Covered wherever the face's centre is in the frame, within a second of a detection of it
            // and no farther past the fast frames than a sure track reaches.
            const ClipTracking tracking;
            const int reach = static_cast<int>(tracking.sureExtendSeconds * fps + 1e-6);
            auto steadyFrames = [&](int from, int to) {
                int steady = 0;
                for (int j = std::min(from, to) + 1; j <= std::max(from, to); ++j)
                    steady += std::fabs(c.motionX(j)) < tracking.blurSidesPerFrame * c.faces[k].side;
                return steady;
            };
            std::vector<int> found;
            for (int i = 0; i < frames; ++i)
                for (const FaceBox& d : p.clip.detections[i])
                    if (std::fabs(d.x + 0.5f * d.w - (c.faces[k].cx + p.offset[i])) < 1.0f &&
                        std::fabs(d.y + 0.5f * d.h - c.faces[k].cy) < 1.0f)
                        found.push_back(i);
            ASSERT_FALSE(found.empty()) << c.name << ", face " << k;
            for (int i = 0; i < frames; ++i) {
                const Face f{c.faces[k].cx + p.offset[i], c.faces[k].cy, c.faces[k].side};
                const bool near = std::any_of(found.begin(), found.end(), [&](int d) {
                    return std::abs(d - i) <= 30 && steadyFrames(d, i) <= reach;
                });
                if (f.cx < 0 || f.cx > frameWidth || !near)
                    continue;
                EXPECT_GE(coveredShare(boxes[i], f), 0.97f) << c.name << ", face " << k << ", frame " << i;
            }
        }
        // The boxes sit on the faces, in the frame or partly out of it: none grows past a few sides, none
        // strays from every face.
        for (int i = 0; i < frames; ++i)
            for (const CoverBox& b : boxes[i]) {
                EXPECT_LT(b.w, 3.0f * 80.0f) << c.name << ", frame " << i;
                bool onAFace = false;
                for (const Face& face : c.faces) {
                    const float cx = face.cx + p.offset[i];
                    onAFace |= std::fabs(b.x + 0.5f * b.w - cx) < 0.5f * (b.w + face.side) &&
                               std::fabs(b.y + 0.5f * b.h - face.cy) < 0.5f * (b.h + face.side);
                }
                EXPECT_TRUE(onAFace) << c.name << ", frame " << i;
            }
    }
}

// Along the picture's motion too, a track stays within its shot, and nothing crosses a cut.
TEST(TrackClip, FollowsThePicturesMotionOnlyWithinTheShot) {
    Pan p = pan(40, [](int i) { return i < 20 ? -40.0f : 0.0f; }, {{1500, 300, 60}}, 10.0f);
    // Found from frame 20; carried back through the fast frames down to the cut.
    p.clip.cuts[15] = true;
    p.clip.motion[15] = PictureMotion{};
    const auto boxes = track(p.clip);
    for (int i = 0; i < 15; ++i)
        EXPECT_TRUE(boxes[i].empty()) << i;
    for (int i = 15; i < 40; ++i)
        EXPECT_EQ(boxes[i].size(), 1u) << i;
}
