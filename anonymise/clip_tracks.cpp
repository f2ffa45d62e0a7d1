#include "anonymise/clip_tracks.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numeric>
#include <optional>
#include <utility>

namespace {

// Linking: a detection joins a track when its centre lies within this many face sides of where the
// track was heading, plus a little more for every frame the track went unseen.
constexpr float gateWithMotion = 0.5f, gateWithoutMotion = 0.8f, gatePerMissedFrame = 0.1f, gateLimit = 1.0f;
// Stitching: two tracks join across a longer gap when, run on into the gap from either side, they
// meet within this many face sides at its middle, a little more the longer the gap. Their motion is
// measured over a longer stretch than the smoothing takes, as it is carried far.
constexpr float stitchGate = 0.5f, stitchGatePerSecond = 0.4f, stitchSizeRatio = 1.4f;
constexpr double stitchFitSeconds = 0.4;
// Sizes of one face in neighbouring frames differ by at most this factor (per frame apart, a little more).
constexpr float sizeRatioLimit = 1.5f;
// A track's velocity is the slope over its last few detections.
constexpr size_t velocityDetections = 6;
constexpr double velocitySeconds = 0.3;
// At most this many detections of a frame vote on how the picture moved. A move that only one pair
// of detections shows may be a face leaving and another appearing: it is believed up to a few sides.
constexpr size_t motionVoters = 12;
constexpr float loneMoveSides = 2.5f;
// The local fit uses at least this many detections, however sparse the track.
constexpr size_t fitNeighbours = 3;

struct Point {
    float x, y;
};

Point centre(const FaceBox& f) { return {f.x + 0.5f * f.w, f.y + 0.5f * f.h}; }
float side(const FaceBox& f) { return std::sqrt(std::max(1e-3f, f.w * f.h)); }
float distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Seconds of every frame: the given ones when they fit, else 30 frames a second.
std::vector<double> checkedTimes(const std::vector<double>& frameTimes, size_t frames) {
    bool usable = frameTimes.size() == frames;
    for (size_t i = 1; usable && i < frames; ++i)
        usable = frameTimes[i] > frameTimes[i - 1];
    if (usable)
        return frameTimes;
    std::vector<double> times(frames);
    for (size_t i = 0; i < frames; ++i)
        times[i] = static_cast<double>(i) / 30.0;
    return times;
}

double typicalFrameSeconds(const std::vector<double>& times) {
    if (times.size() < 2)
        return 1.0 / 30.0;
    std::vector<double> steps;
    for (size_t i = 1; i < times.size(); ++i)
        steps.push_back(times[i] - times[i - 1]);
    std::nth_element(steps.begin(), steps.begin() + steps.size() / 2, steps.end());
    return steps[steps.size() / 2];
}

struct Shot {
    size_t first, end;  // frames [first, end)
};

std::vector<Shot> shots(const std::vector<bool>& cutBefore, size_t frames) {
    std::vector<Shot> list;
    size_t first = 0;
    for (size_t i = 1; i < frames; ++i)
        if (i < cutBefore.size() && cutBefore[i]) {
            list.push_back({first, i});
            first = i;
        }
    if (frames > 0)
        list.push_back({first, frames});
    return list;
}

// Where the picture has moved since the shot's first frame, frame by frame, from the measured picture
// motion: the camera's path. Frames whose motion is not known add nothing, so that without picture
// motion every track keeps to what its detections show. Doubles, so that differences stay exact
// however long the shot is: a segment of a clip sees the differences that the whole clip sees.
struct CameraPath {
    size_t first = 0;
    std::vector<double> x, y;
    std::vector<bool> known;  // the move into the frame was measured

    CameraPath(const std::vector<PictureMotion>& motion, const Shot& shot) : first(shot.first) {
        x.assign(shot.end - shot.first, 0.0);
        y.assign(x.size(), 0.0);
        known.assign(x.size(), false);
        for (size_t f = shot.first + 1; f < shot.end; ++f) {
            const size_t i = f - first;
            const bool measured = f < motion.size() && motion[f].known;
            known[i] = measured;
            x[i] = x[i - 1] + (measured ? motion[f].dx : 0.0);
            y[i] = y[i - 1] + (measured ? motion[f].dy : 0.0);
        }
    }
    // Where a point of frame `from` lies in frame `to`, as far as the picture moved.
    Point shift(size_t from, size_t to) const {
        return {static_cast<float>(x[to - first] - x[from - first]), static_cast<float>(y[to - first] - y[from - first])};
    }
    // Whether the moves into frame f and on to the next were measured (those that exist in the shot).
    bool measuredAround(size_t f) const {
        const size_t i = f - first;
        return (i == 0 || known[i]) && (i + 1 >= known.size() || known[i + 1]);
    }
    // How far the picture moves around frame f, in pixels a frame: into it or on to the next.
    float speedAround(size_t f) const {
        const size_t i = f - first;
        float speed = 0.0f;
        for (size_t k : {i, i + 1})
            if (k > 0 && k < x.size() && known[k])
                speed = std::max(speed, static_cast<float>(std::hypot(x[k] - x[k - 1], y[k] - y[k - 1])));
        return speed;
    }
};

bool similarSize(float a, float b, float limit) { return a < b * limit && b < a * limit; }

// How the picture moved from one frame to the next, in pixels, as most detections agree: the faces
// of a pan all move together. Nothing when no pair of detections fits.
std::optional<Point> cameraMotion(const std::vector<FaceBox>& before, const std::vector<FaceBox>& after,
                                  int32_t width) {
    auto voters = [](const std::vector<FaceBox>& faces) {
        std::vector<size_t> order(faces.size());
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return faces[a].score > faces[b].score; });
        order.resize(std::min(order.size(), motionVoters));
        return order;
    };
    const std::vector<size_t> from = voters(before), to = voters(after);
    std::optional<Point> best;
    int bestVotes = 0;
    float bestLength = 0.0f;
    for (size_t p : from)
        for (size_t c : to) {
            if (!similarSize(side(before[p]), side(after[c]), sizeRatioLimit))
                continue;
            const Point move{centre(after[c]).x - centre(before[p]).x, centre(after[c]).y - centre(before[p]).y};
            const float length = std::hypot(move.x, move.y);
            if (length > 0.3f * static_cast<float>(width))
                continue;
            int votes = 0;
            for (size_t c2 : to)
                for (size_t p2 : from) {
                    const Point moved{centre(before[p2]).x + move.x, centre(before[p2]).y + move.y};
                    if (similarSize(side(before[p2]), side(after[c2]), sizeRatioLimit) &&
                        distance(moved, centre(after[c2])) <= 0.3f * side(after[c2])) {
                        ++votes;
                        break;
                    }
                }
            if (votes < 2 && length > loneMoveSides * side(after[c]))
                continue;
            if (votes > bestVotes || (votes == bestVotes && length < bestLength)) {
                best = move;
                bestVotes = votes;
                bestLength = length;
            }
        }
    return best;
}

struct Track {
    std::vector<size_t> frames;  // frames with a detection, ascending
    std::vector<FaceBox> faces;  // the detection of each
    float vx = 0.0f, vy = 0.0f;  // pixels per second
    bool moving = false;         // velocity measured
};

// The slope of the track's last few detections, less the picture's motion: the face's own motion.
void updateVelocity(Track& track, const std::vector<double>& times, const CameraPath& camera) {
    const size_t n = track.frames.size();
    const double latest = times[track.frames.back()];
    double sw = 0, st = 0, sx = 0, sy = 0;
    size_t used = 0;
    const size_t now = track.frames.back();
    auto steadied = [&](size_t k) {
        const Point c = centre(track.faces[k]), moved = camera.shift(track.frames[k], now);
        return Point{c.x + moved.x, c.y + moved.y};
    };
    for (size_t k = n; k-- > 0 && used < velocityDetections && latest - times[track.frames[k]] <= velocitySeconds; ++used) {
        const Point c = steadied(k);
        sw += 1;
        st += times[track.frames[k]];
        sx += c.x;
        sy += c.y;
    }
    if (used < 2)
        return;
    const double mt = st / sw, mx = sx / sw, my = sy / sw;
    double stt = 0, stx = 0, sty = 0;
    for (size_t k = n - used; k < n; ++k) {
        const Point c = steadied(k);
        const double dt = times[track.frames[k]] - mt;
        stt += dt * dt;
        stx += dt * (c.x - mx);
        sty += dt * (c.y - my);
    }
    if (stt <= 0)
        return;
    track.vx = static_cast<float>(stx / stt);
    track.vy = static_cast<float>(sty / stt);
    track.moving = true;
}

// The track's detections within `seconds` of time t, as the range [first, end) of its detections.
std::pair<size_t, size_t> detectionsNear(const Track& track, const std::vector<double>& times, double t, double seconds) {
    auto at = [&](size_t frame) { return times[frame]; };
    const auto begin = std::lower_bound(track.frames.begin(), track.frames.end(), t - seconds - 1e-9,
                                        [&](size_t frame, double u) { return at(frame) < u; });
    const auto end = std::upper_bound(begin, track.frames.end(), t + seconds + 1e-9,
                                      [&](double u, size_t frame) { return u < at(frame); });
    return {static_cast<size_t>(begin - track.frames.begin()), static_cast<size_t>(end - track.frames.begin())};
}

// Whether one of the track's detections within sureSeconds of time t scores at least `score`. Only
// detections near t count, so that a segment of a clip decides as the whole clip does.
constexpr double sureSeconds = 1.0;

bool scoresAround(const Track& track, const std::vector<double>& times, double t, float score) {
    const auto [begin, end] = detectionsNear(track, times, t, sureSeconds);
    for (size_t k = begin; k < end; ++k)
        if (track.faces[k].score >= score)
            return true;
    return false;
}

// Whether a detection looks like a face rather than texture (ClipTracking::facePlaceSpread).
bool looksLikeFace(const FaceBox& face, const ClipTracking& tracking) {
    if (face.score >= tracking.trustedScore)
        return true;
    const bool turnedAgree = !face.turnedSearched || face.uprightWindows < face.windows;
    return turnedAgree && face.placeSpread <= tracking.facePlaceSpread && face.sizeSpread <= tracking.faceSizeSpread;
}

// Whether one of the track's detections within faceEvidenceSeconds of time t looks like a face. Only
// detections near t count, as for scoresAround.
bool faceLikeAround(const Track& track, const std::vector<double>& times, double t, const ClipTracking& tracking) {
    const auto [begin, end] = detectionsNear(track, times, t, tracking.faceEvidenceSeconds);
    for (size_t k = begin; k < end; ++k)
        if (looksLikeFace(track.faces[k], tracking))
            return true;
    return false;
}

// A frame's detections less the weak ones that frame a trusted face much smaller than themselves.
std::vector<FaceBox> withoutFramingBoxes(const std::vector<FaceBox>& faces, const ClipTracking& tracking) {
    std::vector<FaceBox> kept;
    for (const FaceBox& box : faces) {
        const auto framed = [&](const FaceBox& inner) {
            const Point c = centre(inner);
            return inner.score >= tracking.trustedScore && side(inner) <= tracking.framingSideRatio * side(box) &&
                   c.x > box.x && c.x < box.x + box.w && c.y > box.y && c.y < box.y + box.h;
        };
        if (box.score >= tracking.trustedScore || std::none_of(faces.begin(), faces.end(), framed))
            kept.push_back(box);
    }
    return kept;
}

// A track is sure of itself around time t when one of its detections near t scores at least the weak score.
bool sureAround(const Track& track, const std::vector<double>& times, double t, const ClipTracking& tracking) {
    return scoresAround(track, times, t, tracking.weakScore);
}

// Links the detections of one shot into tracks, frame by frame, greedily by how well each detection
// continues a track's motion or the picture's.
std::vector<Track> linkShot(const std::vector<std::vector<FaceBox>>& faces, const std::vector<double>& times,
                            const Shot& shot, const CameraPath& camera, double maxGapSeconds, double frameSeconds,
                            int32_t width) {
    std::vector<Track> tracks;
    std::vector<size_t> active;
    // motion[f]: how the picture moved from frame f - 1 to f as the detections show it, where it was
    // not measured.
    std::vector<std::optional<Point>> motion(shot.end - shot.first);
    for (size_t f = shot.first; f < shot.end; ++f) {
        if (f > shot.first && !camera.known[f - shot.first])
            motion[f - shot.first] = cameraMotion(faces[f - 1], faces[f], width);
        // Tracks unseen for longer than a gap may no longer take detections.
        active.erase(std::remove_if(active.begin(), active.end(),
                                    [&](size_t t) {
                                        return times[f] - times[tracks[t].frames.back()] >
                                               maxGapSeconds + 1.01 * frameSeconds;
                                    }),
                     active.end());
        struct Pair {
            float cost;
            size_t track, face;
        };
        std::vector<Pair> pairs;
        for (size_t t : active) {
            const Track& track = tracks[t];
            const size_t last = track.frames.back();
            const FaceBox& lastFace = track.faces.back();
            const float dt = static_cast<float>(times[f] - times[last]);
            const Point moved = camera.shift(last, f);
            const Point from{centre(lastFace).x + moved.x, centre(lastFace).y + moved.y};
            const Point own{from.x + track.vx * dt, from.y + track.vy * dt};
            Point withPicture = from;
            for (size_t k = last + 1; k <= f; ++k) {
                if (camera.known[k - shot.first])
                    continue;
                const auto& m = motion[k - shot.first];
                const float step = static_cast<float>(times[k] - times[k - 1]);
                withPicture.x += m ? m->x : track.vx * step;
                withPicture.y += m ? m->y : track.vy * step;
            }
            const float missed = static_cast<float>(f - last - 1);
            const float gate =
                std::min(gateLimit, (track.moving ? gateWithMotion : gateWithoutMotion) + gatePerMissedFrame * missed);
            for (size_t d = 0; d < faces[f].size(); ++d) {
                const FaceBox& face = faces[f][d];
                if (!similarSize(side(face), side(lastFace), sizeRatioLimit + 0.05f * missed))
                    continue;
                const float scale = std::max(side(face), side(lastFace));
                const float off = std::min(distance(centre(face), own), distance(centre(face), withPicture)) / scale;
                if (off <= gate)
                    pairs.push_back({off + 0.05f * missed, t, d});
            }
        }
        std::stable_sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) { return a.cost < b.cost; });
        std::vector<bool> trackTaken(tracks.size(), false), faceTaken(faces[f].size(), false);
        for (const Pair& p : pairs) {
            if (trackTaken[p.track] || faceTaken[p.face])
                continue;
            trackTaken[p.track] = faceTaken[p.face] = true;
            Track& track = tracks[p.track];
            track.frames.push_back(f);
            track.faces.push_back(faces[f][p.face]);
            updateVelocity(track, times, camera);
        }
        for (size_t d = 0; d < faces[f].size(); ++d)
            if (!faceTaken[d]) {
                Track track;
                track.frames.push_back(f);
                track.faces.push_back(faces[f][d]);
                tracks.push_back(track);
                active.push_back(tracks.size() - 1);
            }
    }
    return tracks;
}

// A lone weak detection is kept when a detection of a neighbouring frame of the shot lies on it.
bool supported(const Track& track, const std::vector<std::vector<FaceBox>>& faces, const Shot& shot,
               const CameraPath& camera) {
    const size_t f = track.frames.front();
    const FaceBox& face = track.faces.front();
    for (size_t g = f > shot.first + 2 ? f - 2 : shot.first; g < std::min(shot.end, f + 3); ++g) {
        if (g == f)
            continue;
        const Point moved = camera.shift(g, f);
        for (const FaceBox& other : faces[g])
            if (similarSize(side(other), side(face), 2.0f) &&
                distance({centre(other).x + moved.x, centre(other).y + moved.y}, centre(face)) <=
                    std::max(side(other), side(face)))
                return true;
    }
    return false;
}

// Where a track is in frame f: a local linear fit of its detections, each moved along the picture's
// motion into frame f and weighted by nearness in time, so that it follows the detections without lag,
// through the camera's sudden moves, and runs on with their motion beyond its ends.
struct Fit {
    float cx, cy, w, h;  // centre and size
    float vx, vy;        // the face's own motion, pixels per second
};

Fit localFit(const Track& track, const std::vector<double>& times, const CameraPath& camera, size_t frame,
             double smoothingSeconds) {
    const double t = times[frame];
    const size_t n = track.frames.size();
    std::vector<double> gaps(n);
    for (size_t k = 0; k < n; ++k)
        gaps[k] = std::fabs(times[track.frames[k]] - t);
    std::vector<double> sorted = gaps;
    std::sort(sorted.begin(), sorted.end());
    double reach = std::max(smoothingSeconds, 1.01 * sorted[std::min(n, fitNeighbours) - 1] + 1e-6);
    // Inside a gap the fit takes a few detections of both sides, so it interpolates across it.
    double before = -1, after = -1;
    for (size_t k = 0; k < n; ++k) {
        const double dt = times[track.frames[k]] - t;
        if (dt <= 0 && (before < 0 || -dt < before))
            before = -dt;
        if (dt >= 0 && (after < 0 || dt < after))
            after = dt;
    }
    if (before >= 0 && after >= 0)
        reach = std::max(reach, std::max(before, after) + smoothingSeconds);

    std::vector<Point> centres(n);
    for (size_t k = 0; k < n; ++k) {
        const Point c = centre(track.faces[k]), moved = camera.shift(track.frames[k], frame);
        centres[k] = {c.x + moved.x, c.y + moved.y};
    }
    double sw = 0, st = 0, sx = 0, sy = 0, slw = 0, slh = 0;
    std::vector<double> weights(n);
    for (size_t k = 0; k < n; ++k) {
        const double u = gaps[k] / reach;
        const double w = u < 1 ? std::pow(1 - u * u * u, 3) : 0;
        weights[k] = w;
        const Point c = centres[k];
        sw += w;
        st += w * (times[track.frames[k]] - t);
        sx += w * c.x;
        sy += w * c.y;
        slw += w * std::log(std::max(1e-3f, track.faces[k].w));
        slh += w * std::log(std::max(1e-3f, track.faces[k].h));
    }
    const double mt = st / sw, mx = sx / sw, my = sy / sw, mlw = slw / sw, mlh = slh / sw;
    double stt = 0, stx = 0, sty = 0, stw = 0, sth = 0;
    for (size_t k = 0; k < n; ++k) {
        const double dt = times[track.frames[k]] - t - mt;
        const Point c = centres[k];
        stt += weights[k] * dt * dt;
        stx += weights[k] * dt * (c.x - mx);
        sty += weights[k] * dt * (c.y - my);
        stw += weights[k] * dt * (std::log(std::max(1e-3f, track.faces[k].w)) - mlw);
        sth += weights[k] * dt * (std::log(std::max(1e-3f, track.faces[k].h)) - mlh);
    }
    // The fit's value at t itself (time measured from t): mean minus slope times the mean time.
    const double bx = stt > 1e-12 ? stx / stt : 0, by = stt > 1e-12 ? sty / stt : 0;
    const double bw = stt > 1e-12 ? stw / stt : 0, bh = stt > 1e-12 ? sth / stt : 0;
    Fit fit;
    fit.cx = static_cast<float>(mx - bx * mt);
    fit.cy = static_cast<float>(my - by * mt);
    fit.w = static_cast<float>(std::exp(mlw - bw * mt));
    fit.h = static_cast<float>(std::exp(mlh - bh * mt));
    fit.vx = static_cast<float>(bx);
    fit.vy = static_cast<float>(by);
    return fit;
}

// Beyond the track's ends it runs on from the fit at the end, along the picture's motion and, for at
// most ownMotionSeconds, the face's own.
Fit fitTrack(const Track& track, const std::vector<double>& times, const CameraPath& camera, size_t frame,
             double smoothingSeconds, double ownMotionSeconds) {
    const size_t first = track.frames.front(), last = track.frames.back();
    if (frame >= first && frame <= last)
        return localFit(track, times, camera, frame, smoothingSeconds);
    const size_t end = frame < first ? first : last;
    Fit fit = localFit(track, times, camera, end, smoothingSeconds);
    const double seconds = times[frame] - times[end];
    const float dt = static_cast<float>(std::clamp(seconds, -ownMotionSeconds, ownMotionSeconds));
    const Point moved = camera.shift(end, frame);
    fit.cx += moved.x + fit.vx * dt;
    fit.cy += moved.y + fit.vy * dt;
    return fit;
}

// Joins tracks that one face left behind when it went unseen for longer than linking bridges (an
// exposure swing, something passing in front): where both are sure enough of themselves and their
// fits meet in the middle of the gap. The earlier track of each pair takes the later one's detections.
std::vector<Track> stitchTracks(std::vector<Track> tracks, const std::vector<double>& times,
                                const CameraPath& camera, const ClipTracking& tracking) {
    struct Join {
        float cost;
        size_t from, to;
    };
    // Each track looks only at the tracks that start within the stitch window after its end, so a
    // long shot with many short tracks costs their number times the few in a window, not its square.
    const auto startOf = [&](size_t t) { return times[tracks[t].frames.front()]; };
    std::vector<size_t> byStart(tracks.size());
    std::iota(byStart.begin(), byStart.end(), size_t{0});
    std::stable_sort(byStart.begin(), byStart.end(), [&](size_t x, size_t y) { return startOf(x) < startOf(y); });
    std::vector<Join> joins;
    for (size_t a = 0; a < tracks.size(); ++a) {
        const double end = times[tracks[a].frames.back()];
        if (!sureAround(tracks[a], times, end, tracking))
            continue;
        auto first = std::upper_bound(byStart.begin(), byStart.end(), end,
                                      [&](double t, size_t x) { return t < startOf(x); });
        for (auto it = first; it != byStart.end() && startOf(*it) - end <= tracking.stitchSeconds; ++it) {
            const size_t b = *it;
            const double start = startOf(b);
            if (b == a || !sureAround(tracks[b], times, start, tracking))
                continue;
            const double middleTime = 0.5 * (start + end);
            size_t middle = tracks[a].frames.back();
            while (middle + 1 < tracks[b].frames.front() && times[middle + 1] <= middleTime)
                ++middle;
            const double reach = std::max(tracking.smoothingSeconds, stitchFitSeconds);
            const Fit fa = fitTrack(tracks[a], times, camera, middle, reach, 1e9);
            const Fit fb = fitTrack(tracks[b], times, camera, middle, reach, 1e9);
            const float sa = std::sqrt(fa.w * fa.h), sb = std::sqrt(fb.w * fb.h);
            if (!similarSize(sa, sb, stitchSizeRatio))
                continue;
            const float cost = distance({fa.cx, fa.cy}, {fb.cx, fb.cy}) / std::max(sa, sb);
            if (cost <= stitchGate + stitchGatePerSecond * static_cast<float>(start - end))
                joins.push_back({cost, a, b});
        }
    }
    // Equal costs go in track order, whatever order the window visited them in.
    std::sort(joins.begin(), joins.end(), [](const Join& x, const Join& y) {
        return x.cost != y.cost ? x.cost < y.cost : x.from != y.from ? x.from < y.from : x.to < y.to;
    });
    std::vector<size_t> next(tracks.size(), tracks.size());
    std::vector<bool> hasPrevious(tracks.size(), false);
    for (const Join& j : joins)
        if (next[j.from] == tracks.size() && !hasPrevious[j.to]) {
            next[j.from] = j.to;
            hasPrevious[j.to] = true;
        }
    std::vector<Track> stitched;
    for (size_t a = 0; a < tracks.size(); ++a) {
        if (hasPrevious[a])
            continue;
        Track track = tracks[a];
        for (size_t b = next[a]; b < tracks.size(); b = next[b]) {
            track.frames.insert(track.frames.end(), tracks[b].frames.begin(), tracks[b].frames.end());
            track.faces.insert(track.faces.end(), tracks[b].faces.begin(), tracks[b].faces.end());
        }
        stitched.push_back(std::move(track));
    }
    return stitched;
}

// The area to cover for a fitted face: `margin` times its size around it, more the faster it moves and the farther
// the frame is from a detection. Clipped to the frame; nothing when it lies outside.
std::optional<CoverBox> coverBox(const Fit& fit, Point pictureVelocity, double secondsFromDetection,
                                 bool steadied, float margin, const ClipTracking& tracking, int32_t width,
                                 int32_t height) {
    const float rate = steadied ? tracking.steadiedUncertaintyPerSecond : tracking.uncertaintyPerSecond;
    const float unsure = 1.0f + rate * static_cast<float>(secondsFromDetection);
    const float own = static_cast<float>(tracking.motionSeconds);
    const float picture = static_cast<float>(tracking.pictureMotionSeconds);
    const float halfW =
        0.5f * fit.w * margin * unsure + std::fabs(fit.vx) * own + std::fabs(pictureVelocity.x) * picture;
    const float halfH =
        0.5f * fit.h * margin * unsure + std::fabs(fit.vy) * own + std::fabs(pictureVelocity.y) * picture;
    const float left = std::max(0.0f, fit.cx - halfW), top = std::max(0.0f, fit.cy - halfH);
    const float right = std::min(static_cast<float>(width), fit.cx + halfW);
    const float bottom = std::min(static_cast<float>(height), fit.cy + halfH);
    if (!(right > left && bottom > top))
        return std::nullopt;
    return CoverBox{0, left, top, right - left, bottom - top, false};
}

}  // namespace

std::vector<std::vector<CoverBox>> trackClip(const std::vector<std::vector<FaceBox>>& facesPerFrame,
                                             const std::vector<double>& frameTimes,
                                             const std::vector<bool>& cutBefore,
                                             const std::vector<PictureMotion>& motion, int32_t width,
                                             int32_t height, const ClipTracking& tracking) {
    const size_t frames = facesPerFrame.size();
    std::vector<std::vector<FaceBox>> faces(frames);
    for (size_t f = 0; f < frames; ++f)
        faces[f] = tracking.hideTextureTracks ? withoutFramingBoxes(facesPerFrame[f], tracking) : facesPerFrame[f];
    std::vector<std::vector<CoverBox>> boxes(frames);
    const std::vector<double> times = checkedTimes(frameTimes, frames);
    const double frameSeconds = typicalFrameSeconds(times);
    int32_t nextTrack = 0;
    for (const Shot& shot : shots(cutBefore, frames)) {
        const CameraPath camera(motion, shot);
        const std::vector<Track> tracks = stitchTracks(
            linkShot(faces, times, shot, camera, tracking.maxGapSeconds, frameSeconds, width), times, camera,
            tracking);
        // The picture's velocity in frame f, pixels per second.
        auto pictureVelocity = [&](size_t f) {
            Point v{0.0f, 0.0f};
            int moves = 0;
            for (size_t k : {f, f + 1})
                if (k > shot.first && k < shot.end && camera.known[k - shot.first]) {
                    const Point step = camera.shift(k - 1, k);
                    const float seconds = static_cast<float>(times[k] - times[k - 1]);
                    v.x += step.x / seconds;
                    v.y += step.y / seconds;
                    ++moves;
                }
            return moves > 0 ? Point{v.x / moves, v.y / moves} : v;
        };
        for (const Track& track : tracks) {
            if (track.frames.size() == 1 && track.faces.front().score < tracking.weakScore &&
                !supported(track, faces, shot, camera))
                continue;
            const int32_t id = nextTrack++;
            const size_t first = track.frames.front(), last = track.frames.back();
            size_t k = 0;  // the track's next detection
            auto emit = [&](size_t f, double steadySeconds) {
                while (k < track.frames.size() && track.frames[k] < f)
                    ++k;
                const bool detected = k < track.frames.size() && track.frames[k] == f;
                // Where nothing near looks like a face the track is on texture and shows no box. Beyond
                // its ends every frame asks its end, so the run on stops there.
                if (tracking.hideTextureTracks &&
                    !faceLikeAround(track, times, times[std::clamp(f, first, last)], tracking))
                    return false;
                double fromDetection = steadySeconds;
                if (!detected && f >= first && f <= last)
                    fromDetection = std::min(times[track.frames[k]] - times[f], times[f] - times[track.frames[k - 1]]);
                // Weak boxes are as often on texture as on faces: a stretch without a trusted detection
                // covers little more than the face as found.
                const bool trusted = scoresAround(track, times, times[f], tracking.trustedScore);
                // Where the picture's motion is measured, the track's own is what is left of it: mostly
                // the detections' jitter, so it is followed only a little way.
                const bool steadied = camera.measuredAround(std::clamp(f, first, last));
                const double ownSeconds = steadied ? tracking.steadiedMotionSeconds : tracking.sureExtendSeconds;
                const Fit fit = fitTrack(track, times, camera, f, tracking.smoothingSeconds, ownSeconds);
                std::optional<CoverBox> box =
                    coverBox(fit, pictureVelocity(f), fromDetection, steadied,
                             trusted ? tracking.margin : tracking.weakMargin, tracking, width, height);
                if (box) {
                    box->track = id;
                    box->detected = detected;
                    boxes[f].push_back(*box);
                }
                return box.has_value();
            };
            auto reach = [&](size_t end) {
                return (sureAround(track, times, times[end], tracking) ? tracking.sureExtendSeconds
                                                                        : tracking.extendSeconds) +
                       1e-9;
            };
            // Beyond its ends a track runs on until its reach is spent or the face leaves the frame. Frames
            // in which the picture moves too fast for a face of its size to be found spend none of it (up
            // to carrySeconds): the face is there, blurred, and the picture's motion says where.
            const float blurPixels = tracking.blurSidesPerFrame * side(track.faces.front());
            const float blurPixelsLast = tracking.blurSidesPerFrame * side(track.faces.back());
            auto runOn = [&](size_t end, int direction, float blur) {
                const double allowed = reach(end);
                double steady = 0.0;
                for (size_t f = end; ;) {
                    const size_t previous = f;
                    if (direction < 0 ? f == shot.first : f + 1 >= shot.end)
                        break;
                    f = direction < 0 ? f - 1 : f + 1;
                    const double step = std::fabs(times[f] - times[previous]);
                    if (std::fabs(times[f] - times[end]) > tracking.carrySeconds + 1e-9)
                        break;
                    if (camera.speedAround(f) < blur)
                        steady += step;
                    if (steady > allowed)
                        break;
                    if (!emit(f, steady))
                        break;
                }
            };
            runOn(first, -1, blurPixels);
            k = 0;
            for (size_t f = first; f <= last; ++f)
                emit(f, 0.0);
            runOn(last, +1, blurPixelsLast);
        }
    }
    return boxes;
}
