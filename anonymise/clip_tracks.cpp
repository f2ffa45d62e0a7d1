#include "anonymise/clip_tracks.h"

#include <cstddef>

std::vector<std::vector<CoverBox>> trackClip(const std::vector<std::vector<FaceBox>>& facesPerFrame,
                                             const std::vector<double>&, const std::vector<bool>&, int32_t,
                                             int32_t, const ClipTracking&) {
    std::vector<std::vector<CoverBox>> boxes(facesPerFrame.size());
    for (std::size_t i = 0; i < facesPerFrame.size(); ++i)
        for (const FaceBox& f : facesPerFrame[i]) boxes[i].push_back({0, f.x, f.y, f.w, f.h, true});
    return boxes;
}
