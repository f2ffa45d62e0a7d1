#include "anonymise/face_finding.h"

#include <algorithm>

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

// Scans with a turned cascade and appends its windows, sized as the faces they frame. Sizes grow as
// in every scan of the project; the step is the finding's own.
int32_t scanTilted(FaceCandidate* candidates, int32_t capacity, const std::vector<uint8_t>& grey, int32_t width,
                   int32_t height, const FaceFinding& finding, const TiltedCascade& tilted) {
    const int32_t n = scanForFaces(candidates, capacity, tilted.cascade(), grey.data(), height, width, width,
                                   faceScaleStep, finding.tiltedStride,
                                   scanMinimumWindow(finding.tiltedMinFacePixels / tilted.shrink),
                                   static_cast<float>(std::min(width, height)));
    for (int32_t i = 0; i < n; ++i)
        candidates[i].size *= tilted.shrink;
    return n;
}

}  // namespace

FaceFinder faceFinder(const FaceFinding& finding) {
    FaceFinder finder{finding, {}};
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
    int32_t count = scanFaceWindows(candidates.data(), candidateCapacity, builtInFaceCascade(), grey.data(), width,
                                    height, finding.minFacePixels);
    for (const TiltedCascade& tilted : finder.tilted)
        count += scanTilted(candidates.data() + count, candidateCapacity - count, grey, width, height, finding, tilted);
    // Upright and turned windows on one face merge into one box whose score they share.
    const int32_t merged = clusterCandidates(candidates.data(), count);
    std::vector<FaceBox> faces;
    for (int32_t i = 0; i < merged; ++i) {
        const FaceCandidate& c = candidates[i];
        if (c.score < finding.scoreThreshold)
            continue;
        const float half = 0.5f * c.size;
        faces.push_back(FaceBox{c.col - half, c.row - half, c.size, c.size, c.score});
    }
    return faces;
}
