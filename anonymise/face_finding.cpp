/*
 * Searches one RGBA frame for faces with an upright cascade and, if asked, two turned ones, and
 * returns square boxes with a score and the evidence behind them. faceFinder prepares the turned
 * cascades once, and findFaces then uses them for each frame. All scans append to one array of
 * windows, upright first. That array is measured group by group before it is merged into boxes,
 * and the boxes that score enough take on the measurements of their group.
 */
#include "anonymise/face_finding.h"

#include <algorithm>
#include <cmath>

#include "detect/detect_frame.h"
#include "detect/face_candidate.h"
#include "detect/face_cascade.h"
#include "detect/face_search.h"
#include "detect/scan.h"

namespace {

// Room for the accepted windows of every scan of one frame; clustering takes the first
// maxGroupedCandidates of them in scan order.
constexpr int32_t candidateCapacity = maxGroupedCandidates;

std::vector<uint8_t> greyFrame(const uint8_t* rgba, int32_t width, int32_t height) {
    std::vector<uint8_t> grey(static_cast<size_t>(width) * height);
    for (int32_t j = 0; j < height; ++j)
        convertRowToGrey(rgba + static_cast<size_t>(j) * width * 4, width, grey.data() + static_cast<size_t>(j) * width);
    return grey;
}

// Scans with a turned cascade and appends its windows, sized as the faces they frame.
int32_t scanTilted(FaceCandidate* candidates, int32_t capacity, const std::vector<uint8_t>& grey, int32_t width,
                   int32_t height, const FaceFinding& finding, const TiltedCascade& tilted) {
    // A turned cascade's window is larger or smaller than the face it frames by the factor shrink,
    // so the minimum is divided by it and the sizes found are multiplied by it. With a shrink of
    // 0.8, a 40 pixel face needs a 50 pixel window, which is then recorded as 40.
    const int32_t n = scanForFaces(candidates, capacity, tilted.cascade(), grey.data(), height, width, width,
                                   finding.scaleStep, finding.tiltedStride,
                                   scanMinimumWindow(finding.tiltedMinFacePixels / tilted.shrink),
                                   static_cast<float>(std::min(width, height)));
    for (int32_t i = 0; i < n; ++i)
        candidates[i].size *= tilted.shrink;
    return n;
}

// What each merged box is made of, from the groups that clustering merges: group g is merged box g - 1.
void describeWindows(std::vector<FaceBox>& evidence, const FaceCandidate* windows, int32_t n, int32_t upright) {
    n = std::min(n, maxGroupedCandidates);
    // At least one element, so that data() points at real storage even without windows.
    std::vector<int32_t> labels(static_cast<size_t>(std::max(n, 1)));
    const int32_t groups = labelOverlapGroups(labels.data(), windows, n);
    evidence.assign(static_cast<size_t>(std::max(groups, 0)), FaceBox{});
    std::vector<double> row(evidence.size()), col(evidence.size()), logSide(evidence.size());
    for (int32_t i = 0; i < n; ++i) {
        const size_t g = static_cast<size_t>(labels[i] - 1);
        ++evidence[g].windows;
        // Relies on the scan order: windows before index upright came from the upright cascade,
        // the rest from the turned ones.
        evidence[g].uprightWindows += i < upright;
        row[g] += windows[i].row;
        col[g] += windows[i].col;
        // Logarithms make the spread one of ratios, the same for small and large faces.
        logSide[g] += std::log(windows[i].size);
    }
    // A second pass, since deviations need the finished means of the first.
    std::vector<double> place(evidence.size()), size(evidence.size()), side(evidence.size());
    for (int32_t i = 0; i < n; ++i) {
        const size_t g = static_cast<size_t>(labels[i] - 1);
        const double k = evidence[g].windows;
        const double dr = windows[i].row - row[g] / k, dc = windows[i].col - col[g] / k;
        const double ds = std::log(windows[i].size) - logSide[g] / k;
        place[g] += dr * dr + dc * dc;
        size[g] += ds * ds;
        side[g] += windows[i].size;
    }
    for (size_t g = 0; g < evidence.size(); ++g) {
        const double k = evidence[g].windows;
        // Root mean square distance from the mean centre, over the mean side: two windows of side
        // 100 with centres 20 pixels apart are each 10 off, which gives 0.1.
        evidence[g].placeSpread = static_cast<float>(std::sqrt(place[g] / k) / (side[g] / k));
        // Windows of side 50 and 200 have a log mean of log 100 and each lie log 2 from it, so the
        // spread is about 0.69.
        evidence[g].sizeSpread = static_cast<float>(std::sqrt(size[g] / k));
    }
}

// The smallest face side the turned scans search.
float smallestTurnedFace(const FaceFinder& finder) {
    // Takes the largest of the cascades' minimums, so that a face of this side or more is within
    // reach of every turned scan. Without turned cascades it stays 0, which findFaces guards
    // against.
    float smallest = 0.0f;
    for (const TiltedCascade& tilted : finder.tilted)
        smallest = std::max(smallest, scanMinimumWindow(finder.finding.tiltedMinFacePixels / tilted.shrink) * tilted.shrink);
    return smallest;
}

}  // namespace

FaceFinder faceFinder(const FaceFinding& finding) {
    FaceFinder finder{finding, {}};
    // A tilt of 0 would only repeat the upright scan.
    if (finding.tilted && finding.tiltDegrees != 0.0f)
        for (const float degrees : {-finding.tiltDegrees, finding.tiltDegrees})
            finder.tilted.push_back(tiltCascade(builtInFaceCascade(), degrees));
    return finder;
}

std::vector<FaceBox> findFaces(const uint8_t* rgba, int32_t width, int32_t height, const FaceFinder& finder) {
    const FaceFinding& finding = finder.finding;
    if (rgba == nullptr || width < 16 || height < 16)
        return {};
    const std::vector<uint8_t> grey = greyFrame(rgba, width, height);
    // Scratch of this call alone, so that frames can be searched on many threads at once.
    std::vector<FaceCandidate> candidates(candidateCapacity);
    int32_t count = scanForFaces(candidates.data(), candidateCapacity, builtInFaceCascade(), grey.data(), height, width,
                                 width, finding.scaleStep, finding.stride, scanMinimumWindow(finding.minFacePixels),
                                 static_cast<float>(std::min(width, height)));
    // Must be taken before the turned scans raise count, as it marks where their windows begin.
    const int32_t upright = count;
    for (const TiltedCascade& tilted : finder.tilted)
        count += scanTilted(candidates.data() + count, candidateCapacity - count, grey, width, height, finding, tilted);
    std::vector<FaceBox> evidence;
    // Has to run before clustering, which puts the merged boxes at the front of the same array and
    // so overwrites windows.
    describeWindows(evidence, candidates.data(), count, upright);
    // Upright and turned windows on one face merge into one box whose score they share.
    const int32_t merged = clusterCandidates(candidates.data(), count);
    const float turnedFrom = smallestTurnedFace(finder);
    std::vector<FaceBox> faces;
    for (int32_t i = 0; i < merged; ++i) {
        const FaceCandidate& c = candidates[i];
        // The threshold is for the merged score, not for single windows. Skipped boxes still use
        // up their index, which keeps i in step with evidence.
        if (c.score < finding.scoreThreshold)
            continue;
        const float half = 0.5f * c.size;
        // A merged box with no group described gets empty evidence instead of a read past the end.
        FaceBox face = static_cast<size_t>(i) < evidence.size() ? evidence[i] : FaceBox{};
        face.x = c.col - half;
        face.y = c.row - half;
        face.w = face.h = c.size;
        face.score = c.score;
        // Tells a face the turned scans missed from one too small for them to search, so that
        // missing turned windows count against it only in the first case.
        face.turnedSearched = !finder.tilted.empty() && c.size >= turnedFrom;
        faces.push_back(face);
    }
    return faces;
}
