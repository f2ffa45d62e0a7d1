/*
 * Grades rendered frames against a clip's truth by how much key colour their pixels show. addFrame
 * tests each counted face at its centre and over its square, then searches the frame for paint
 * that belongs to no face. What it remembers per shot and face carries over between calls, which
 * is why frames must come in order. finish adds the totals that depend on that memory, and add
 * merges such finished scores. The scorer refers to the truth without copying it, so the truth
 * must outlive it.
 */
#include "coverage_score.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

bool parseKeyColour(const std::string& text, KeyColour& key) {
    const std::string hex = !text.empty() && text[0] == '#' ? text.substr(1) : text;
    // strtoul would also take signs, spaces or a 0x prefix, so the digits are checked first.
    if (hex.size() != 6 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return false;
    const unsigned long v = std::strtoul(hex.c_str(), nullptr, 16);
    const KeyColour k{static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
    // A grey key would leave keyShare dividing by zero. The caller's key is unchanged on refusal.
    if (std::max({k.r, k.g, k.b}) != 255 || std::min({k.r, k.g, k.b}) != 0)
        return false;
    key = k;
    return true;
}

float keyShare(const unsigned char* p, const KeyColour& key) {
    // Over grey g, a share a of the key shows a * (key - g) + g: its spread between the channels is
    // a times the key's, and it leans the key's way. Codecs blur the colour, so both are measured.
    const int kr = key.r, kg = key.g, kb = key.b;
    const float mean = (p[0] + p[1] + p[2]) / 3.0f, keyMean = (kr + kg + kb) / 3.0f;
    const float dr = p[0] - mean, dg = p[1] - mean, db = p[2] - mean;
    const float kdr = kr - keyMean, kdg = kg - keyMean, kdb = kb - keyMean;
    // Projects the pixel's colour onto the key's after removing the mean of each. For key (255, 0,
    // 255), a 0.4 share over grey 100 is (162, 60, 162), giving 17340 / 43350 = 0.4. Plain grey
    // gives 0, and a colour leaning the other way goes negative and is clamped.
    const float a = (dr * kdr + dg * kdg + db * kdb) / (kdr * kdr + kdg * kdg + kdb * kdb);
    return std::clamp(a, 0.0f, 1.0f);
}

void CoverageScore::add(const CoverageScore& o) {
    faceFrames += o.faceFrames;
    centreCovered += o.centreCovered;
    centreOpaque += o.centreOpaque;
    areaCovered += o.areaCovered;
    // Runs do not continue from one clip into the next, so the longest is a maximum, not a sum.
    longestRun = std::max(longestRun, o.longestRun);
    longRuns += o.longRuns;
    appearances += o.appearances;
    neverCovered += o.neverCovered;
    frames += o.frames;
    falseArea += o.falseArea;
    for (size_t b = 0; b < kSizeBands.size(); ++b) {
        bandFrames[b] += o.bandFrames[b];
        bandCovered[b] += o.bandCovered[b];
    }
}

void ClipScorer::addFrame(int32_t frame, const imageio::Image& output) {
    const int32_t w = output.width, h = output.height;
    const std::vector<FrameFace>& faces = truth.faces[frame];
    auto share = [&](int32_t x, int32_t y) { return keyShare(&output.rgba[(static_cast<size_t>(y) * w + x) * 4], key); };

    for (const FrameFace& f : faces) {
        // Faces skipped here still excuse paint in the search for false area below.
        if (!faceCounts(f, w, h, kCountedFaceSide))
            continue;
        const float centre = share(std::min(static_cast<int32_t>(f.cx), w - 1), std::min(static_cast<int32_t>(f.cy), h - 1));
        const bool covered = centre >= kCoveredShare;
        long inside = 0, painted = 0;
        // Half the diagonal is about 0.71 of the side, so this box holds the square at any roll:
        // 31 pixels each way for a side of 40.
        const int32_t r = static_cast<int32_t>(std::ceil(0.75f * f.side)) + 1;
        for (int32_t y = std::max(0, static_cast<int32_t>(f.cy) - r); y < std::min(h, static_cast<int32_t>(f.cy) + r); ++y)
            for (int32_t x = std::max(0, static_cast<int32_t>(f.cx) - r); x < std::min(w, static_cast<int32_t>(f.cx) + r); ++x)
                if (insideFace(f, x + 0.5f, y + 0.5f, 1.0f)) {
                    ++inside;
                    painted += share(x, y) >= kCoveredShare;
                }
        ++score.faceFrames;
        score.centreCovered += covered;
        score.centreOpaque += centre >= kOpaqueShare;
        score.areaCovered += inside > 0 ? static_cast<double>(painted) / inside : 0.0;
        // Index of the last lower edge not above the side: 60 falls in band 1. faceCounts has
        // already refused sides under 40, so the index cannot drop below 0.
        const size_t band = static_cast<size_t>(std::upper_bound(kSizeBands.begin(), kSizeBands.end(), f.side) -
                                                kSizeBands.begin()) - 1;
        ++score.bandFrames[band];
        score.bandCovered[band] += covered;

        // With the shot in the key, a face that returns after a cut starts over as not yet found.
        FaceRun& run = runs[{truth.shotOfFrame[frame], f.face}];
        if (run.lastFrame != frame - 1)
            run.run = 0;  // a frame where the face did not count ends a run
        run.lastFrame = frame;
        if (covered) {
            run.found = true;
            run.run = 0;
        } else {
            // Misses before the first cover do not lengthen a run, though they are still listed in
            // misses.
            if (run.found) {
                score.longestRun = std::max(score.longestRun, ++run.run);
                // Equality counts a run once, at its third frame, however long it goes on.
                score.longRuns += run.run == kLongestAllowedRun + 1;
            }
            misses.push_back(UncoveredFace{frame, f.face, f.cx, f.cy, f.side, run.found});
        }
    }

    long falsePixels = 0;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            if (share(x, y) < kCoveredShare)
                continue;
            bool onFace = false;
            for (const FrameFace& f : faces)
                if (insideFace(f, x + 0.5f, y + 0.5f, kHeadGrow)) {
                    onFace = true;
                    break;
                }
            falsePixels += !onFace;
        }
    ++score.frames;
    // Adds a share of the frame: 9216 false pixels in 1280x720 add 0.01.
    score.falseArea += static_cast<double>(falsePixels) / (static_cast<double>(w) * h);
}

CoverageScore ClipScorer::finish() {
    // Works on a copy, so calling finish twice does not count the appearances double.
    CoverageScore s = score;
    s.appearances = static_cast<long>(runs.size());
    for (const auto& [id, run] : runs)
        s.neverCovered += !run.found;
    return s;
}
