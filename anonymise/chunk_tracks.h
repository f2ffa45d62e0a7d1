// The clip's tracks made a stretch of frames at a time while the first pass is still reading, so that
// the second pass draws the start of a clip before the first has reached its end. Each stretch is
// tracked with reachSeconds of the clip on either side, as a segment is, and keeps the track numbers
// of the stretch before it: its boxes, their numbers and their order are those of the whole clip
// tracked at once. Only the frames the next stretch needs are kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "anonymise/clip_tracks.h"
#include "anonymise/face_finding.h"
#include "anonymise/picture_motion.h"
#include "anonymise/shot_cuts.h"

// What one frame must cover, once it is final.
struct FrameCover {
    size_t index = 0;             // in the first pass's frames
    int64_t pts = 0;              // video time base
    double time = 0.0;            // seconds
    std::vector<CoverBox> boxes;  // in the shown picture, in track order
};

class ChunkTracks {
public:
    // About a second of video at common rates: short enough that little waits at the end of the clip,
    // long enough that each stretch's reach is tracked a few times over only.
    static constexpr size_t defaultChunkFrames = 32;

    ChunkTracks(int32_t width, int32_t height, const ClipTracking& tracking, size_t chunkFrames = defaultChunkFrames);

    // The first pass's next frame, in frame order, with the picture's motion into it.
    void add(int64_t pts, double time, std::vector<FaceBox> faces, const FrameSignature& signature,
             const PictureMotion& motion);
    // No frame follows: the rest of the clip is tracked.
    void finish();
    // The frames that became final since the last call, in order.
    std::vector<FrameCover> takeFinal();

private:
    size_t frameCount() const { return base + times.size(); }
    void updateCuts();
    // Tracks the next stretch when its frames and their reach are in; false when they are not yet.
    bool trackNextChunk();
    void forgetBefore(size_t index);

    int32_t width, height;
    ClipTracking tracking;
    size_t chunkFrames;
    bool finished = false;
    // The kept frames, from `base` on.
    size_t base = 0;
    std::deque<int64_t> pts;
    std::deque<double> times;
    std::deque<std::vector<FaceBox>> faces;
    std::deque<FrameSignature> signatures;
    std::deque<PictureMotion> motion;
    std::deque<bool> cuts;                          // cut before the frame, known for the first cutsKnown
    std::deque<std::vector<CoverBox>> published;    // boxes of the kept frames already final
    size_t cutsKnown = 0;
    size_t nextChunk = 0;         // first frame not final yet
    int32_t tracksBefore = 0;     // tracks of the whole clip first detected before nextChunk
    int32_t spareTrack = 1 << 30;  // numbers for a track that no earlier stretch explains
    std::vector<FrameCover> ready;
};
