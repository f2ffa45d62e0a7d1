/*
 * Tracks the clip in overlapping windows and passes on only the middle stretch of each, renumbered
 * to continue the stretches before it. Every added frame first extends the known cuts and then
 * triggers as many stretches as now have their reach on both sides; finish() releases the rest.
 * Finished frames wait in a list until takeFinal() empties it. Frame numbers count from the start
 * of the clip, while the deques start at `base`, so each access subtracts it.
 */
#include "anonymise/chunk_tracks.h"

#include <algorithm>
#include <limits>
#include <map>

namespace {

// Marks "no such frame" or "no match". As the largest value, it also compares as later than any
// real frame.
constexpr size_t none = std::numeric_limits<size_t>::max();

// Exact float comparison is intended: the same track computed in two windows is expected to give
// identical numbers.
bool sameBox(const CoverBox& a, const CoverBox& b) {
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h && a.detected == b.detected;
}

// Intersection over union, from 0 to 1. Two 10 by 10 boxes shifted by 5 sideways share 50 of 150,
// so 0.33. Boxes that only touch give 0, returned before the division.
float overlap(const CoverBox& a, const CoverBox& b) {
    const float w = std::min(a.x + a.w, b.x + b.w) - std::max(a.x, b.x);
    const float h = std::min(a.y + a.h, b.y + b.h) - std::max(a.y, b.y);
    if (w <= 0.0f || h <= 0.0f)
        return 0.0f;
    const float shared = w * h;
    return shared / (a.w * a.h + b.w * b.h - shared);
}

}  // namespace

ChunkTracks::ChunkTracks(int32_t width, int32_t height, const ClipTracking& tracking, size_t chunkFrames)
    : width(width), height(height), tracking(tracking), chunkFrames(std::max<size_t>(1, chunkFrames)) {}

void ChunkTracks::add(int64_t framePts, double time, std::vector<FaceBox> frameFaces, const FrameSignature& signature,
                      const PictureMotion& frameMotion) {
    pts.push_back(framePts);
    motion.push_back(frameMotion);
    times.push_back(time);
    faces.push_back(std::move(frameFaces));
    signatures.push_back(signature);
    cuts.push_back(false);
    // Cuts come first, since a stretch waits until they are known for its whole window. One frame
    // after a long gap in time can complete several stretches, hence the loop.
    updateCuts();
    while (trackNextChunk()) {
    }
}

void ChunkTracks::finish() {
    finished = true;
    updateCuts();
    while (trackNextChunk()) {
    }
}

std::vector<FrameCover> ChunkTracks::takeFinal() {
    std::vector<FrameCover> out;
    out.swap(ready);
    return out;
}

void ChunkTracks::updateCuts() {
    const size_t n = frameCount();
    // A frame's cut is settled only once cutReachAfter frames follow it, or the clip has ended.
    const size_t known = finished ? n : (n > cutReachAfter ? n - cutReachAfter : 0);
    if (known <= cutsKnown)
        return;
    // The search restarts cutReachBefore frames early, so the first undecided frame is judged with
    // its full past; results for frames already decided are ignored.
    const size_t from = cutsKnown > cutReachBefore ? cutsKnown - cutReachBefore : 0;
    const std::vector<FrameSignature> stretch(signatures.begin() + (from - base), signatures.end());
    const std::vector<bool> found = findCuts(stretch);
    for (size_t j = cutsKnown; j < known; ++j)
        cuts[j - base] = found[j - from];
    cutsKnown = known;
}

bool ChunkTracks::trackNextChunk() {
    const size_t n = frameCount();
    const size_t first = nextChunk;
    if (first >= n)
        return false;
    // For example, at 32 frames a second with a reach of 0.5 s, the stretch 32 to 63 is tracked
    // over frames 16 to 79, and waits for frame 80 to show that the reach is complete.
    size_t end = first + chunkFrames;
    if (end >= n && !finished)
        return false;  // the frame after the stretch says where its reach ends
    end = std::min(end, n);
    auto timeAt = [&](size_t i) { return times[i - base]; };
    // The frames within reach of the stretch, as a segment from its first frame to the next one's.
    size_t windowEnd = n;
    if (end < n) {
        const double reachEnd = timeAt(end) + tracking.reachSeconds;
        windowEnd = end;
        while (windowEnd < n && timeAt(windowEnd) < reachEnd)
            ++windowEnd;
        if (windowEnd == n && !finished)
            return false;
    }
    if (cutsKnown < windowEnd)
        return false;
    const double reachStart = timeAt(first) - tracking.reachSeconds;
    size_t windowStart = base;
    while (timeAt(windowStart) < reachStart)
        ++windowStart;

    const std::vector<std::vector<FaceBox>> windowFaces(faces.begin() + (windowStart - base),
                                                        faces.begin() + (windowEnd - base));
    const std::vector<double> windowTimes(times.begin() + (windowStart - base), times.begin() + (windowEnd - base));
    std::vector<bool> windowCuts(cuts.begin() + (windowStart - base), cuts.begin() + (windowEnd - base));
    // The window's first frame has nothing before it to be cut from.
    windowCuts[0] = false;
    std::vector<PictureMotion> windowMotion(motion.begin() + (windowStart - base), motion.begin() + (windowEnd - base));
    windowMotion[0] = PictureMotion{};  // as a segment starting there has it
    const std::vector<std::vector<CoverBox>> local =
        trackClip(windowFaces, windowTimes, windowCuts, windowMotion, width, height, tracking);

    // The window numbers its tracks in the order the whole clip does (by first detection), from its
    // own start. A track already drawn before the stretch keeps the number it was drawn with; one
    // first found in the stretch or after it counts on from the tracks first found before it.
    struct Seen {
        size_t firstDetected = none;
        size_t lastFrameBefore = none;  // its last box before the stretch
        const CoverBox* boxBefore = nullptr;
    };
    std::map<int32_t, Seen> seen;
    for (size_t f = windowStart; f < windowEnd; ++f)
        for (const CoverBox& box : local[f - windowStart]) {
            Seen& s = seen[box.track];
            if (box.detected && s.firstDetected == none)
                s.firstDetected = f;
            if (f < first) {
                s.lastFrameBefore = f;
                s.boxBefore = &box;
            }
        }
    // Local ids rise with first detection, so the first id found from `frame` on also counts the
    // tracks found earlier.
    auto firstFoundFrom = [&](size_t frame) {
        for (const auto& [id, s] : seen)
            if (s.firstDetected >= frame)
                return id;
        return seen.empty() ? 0 : seen.rbegin()->first + 1;
    };
    const int32_t fromStretch = firstFoundFrom(first), fromNext = firstFoundFrom(end);
    std::map<int32_t, int32_t> number;
    // Drawn boxes already matched, by frame, so that two tracks cannot inherit the same number.
    std::map<size_t, std::vector<bool>> claimed;
    for (const auto& [id, s] : seen) {
        if (s.boxBefore) {
            // `published` shares `base` with the other deques and holds the frames before this
            // stretch, so the last box before it can be looked up here.
            const std::vector<CoverBox>& drawn = published[s.lastFrameBefore - base];
            std::vector<bool>& taken = claimed[s.lastFrameBefore];
            taken.resize(drawn.size(), false);
            size_t match = none;
            for (size_t k = 0; k < drawn.size() && match == none; ++k)
                if (!taken[k] && sameBox(drawn[k], *s.boxBefore))
                    match = k;
            // Should the window not see what the stretch before saw, the box drawn most like it.
            float best = 0.5f;
            const bool exact = match != none;
            for (size_t k = 0; k < drawn.size() && !exact; ++k)
                if (!taken[k] && overlap(drawn[k], *s.boxBefore) > best) {
                    best = overlap(drawn[k], *s.boxBefore);
                    match = k;
                }
            if (match != none) {
                taken[match] = true;
                number[id] = drawn[match].track;
                continue;
            }
        }
        // With tracksBefore 5, fromStretch 2 and fromNext 4, local tracks 2 and 3 become 5 and 6,
        // and the next stretch counts from 7. A track found before the stretch but matching no
        // drawn box takes a spare number, far above the ordinary ones.
        number[id] = s.firstDetected >= first ? tracksBefore + (id - fromStretch) : spareTrack++;
    }
    tracksBefore += fromNext - fromStretch;

    for (size_t f = first; f < end; ++f) {
        std::vector<CoverBox> boxes = local[f - windowStart];
        for (CoverBox& box : boxes)
            box.track = number[box.track];
        // Renumbering can break the order by track, so it is restored before the boxes are stored
        // for matching and handed out.
        std::stable_sort(boxes.begin(), boxes.end(), [](const CoverBox& a, const CoverBox& b) { return a.track < b.track; });
        published.push_back(boxes);
        ready.push_back({f, pts[f - base], timeAt(f), std::move(boxes)});
    }
    nextChunk = end;
    if (end < n) {
        // What the next stretch reaches back to, and the signatures the next cuts look back at.
        const double nextReach = timeAt(end) - tracking.reachSeconds;
        // Stops at `end` at the latest, so no frame still to be tracked is dropped.
        size_t keep = windowStart;
        while (timeAt(keep) < nextReach)
            ++keep;
        forgetBefore(std::min(keep, cutsKnown > cutReachBefore ? cutsKnown - cutReachBefore : 0));
    }
    return true;
}

// The deques must shrink together with `base`, or their indices would no longer agree.
void ChunkTracks::forgetBefore(size_t index) {
    for (; base < index; ++base) {
        pts.pop_front();
        times.pop_front();
        faces.pop_front();
        signatures.pop_front();
        motion.pop_front();
        cuts.pop_front();
        if (!published.empty())
            published.pop_front();
    }
}
