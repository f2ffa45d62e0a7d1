// The first pass: every frame of the clip (or of a segment and its margins) decoded once and, in
// parallel on all cores, given its signature for cut finding, its faces and the picture's motion from
// the frame before. Only these results are kept, never the frames; they come out in frame order
// whatever thread finished first.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "anonymise/face_finding.h"
#include "anonymise/media_reader.h"
#include "anonymise/picture_motion.h"
#include "anonymise/shot_cuts.h"

struct ClipAnalysis {
    std::vector<int64_t> pts;                   // video time base
    std::vector<double> times;                  // seconds
    std::vector<std::vector<FaceBox>> faces;    // in the shown picture
    std::vector<FrameSignature> signatures;
    std::vector<PictureMotion> motion;          // from the frame before; the first is not known
};

// The frames whose timestamps lie in [begin, end) (video time base).
struct FrameSpan {
    int64_t begin = INT64_MIN;
    int64_t end = INT64_MAX;
    bool contains(int64_t pts) const { return pts >= begin && pts < end; }
};

// `threads` 0 uses every core. `onFrame` is told the count of frames read so far and stops the pass
// (an error) by returning false. `onFinal`, when set, is given each frame's index in order as soon as
// that frame's results and all before them are in `out`; it is called with `out` locked, so it
// copies what it needs and returns.
bool analyseClip(MediaReader& reader, const FrameSpan& span, const FaceFinding& finding, unsigned threads,
                 const std::function<bool(long)>& onFrame, ClipAnalysis& out, std::string& error,
                 const std::function<void(size_t)>& onFinal = {});
