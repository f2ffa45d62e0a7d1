// Faces tracked over a whole clip, with the future as well as the past: what each frame must cover.
#pragma once

#include <cstdint>
#include <vector>

#include "anonymise/face_finding.h"
#include "anonymise/picture_motion.h"

struct CoverBox {
    int32_t track;     // the same number in every frame of one track
    float x, y, w, h;  // frame pixels, top-left corner, y down: the area to cover
    bool detected;     // found in this frame, or filled in from the track
};

struct ClipTracking {
    double maxGapSeconds = 0.5;      // longest run of frames without a detection that a track bridges
    // Longest gap across which two tracks, each sure at its end of the gap, join when their motions
    // meet: a face lost in a burst of light or behind something passing keeps its box.
    double stitchSeconds = 1.5;
    // How far a track reaches before its first and after its last detection: a face is often there
    // before it is first found (entering, turning, blurred by a pan) and after it is last found. A track
    // that is sure there (a detection scoring weakScore or more within a second of its end) reaches farther.
    // Frames of fast picture motion spend none of the reach (below), so it is short.
    double extendSeconds = 0.1;
    double sureExtendSeconds = 0.2;
    double smoothingSeconds = 0.15;  // half the time window of the local fit that smooths a track
    float margin = 1.15f;             // side of the covered square over the side of the detected face
    // A moving face is covered for this long either way along its motion: it blurs, and the fit lags
    // a sudden turn.
    double motionSeconds = 0.02;
    double pictureMotionSeconds = 0.005;  // the same for the picture's motion (a pan), which it follows closely
    // While the picture moves more than this many face sides a frame, a face blurs past finding: a
    // track runs on along the picture's motion through such frames without spending its reach, for
    // at most carrySeconds beyond its end.
    float blurSidesPerFrame = 0.2f;
    double carrySeconds = 1.0;
    // Beyond a track's ends its face's own motion is followed this long where the picture's motion
    // was measured (what is left once the picture's motion is taken out is mostly the detections'
    // jitter), and the whole reach where it was not.
    double steadiedMotionSeconds = 0.1;
    // How fast the covered area grows, in face sides per second, the farther a frame lies from a
    // detection of the track: a filled-in face may have turned or moved off its line. Where the picture's
    // motion is measured, the track follows the camera's moves and only the face's own are unsure.
    float uncertaintyPerSecond = 0.6f;
    float steadiedUncertaintyPerSecond = 0.3f;
    float weakScore = 4.0f;  // a track of one detection scoring below this, with no neighbour near it, is dropped
    // Weak detections are as often texture (foliage, print, fabric) as faces, and as steady through a
    // track. Where no detection within a second scores trustedScore or more, a track's box takes
    // weakMargin instead of margin: little more than the face as found, which still holds its centre.
    float trustedScore = 8.0f;
    float weakMargin = 1.1f;
    // Texture holds its place and size from frame to frame as a face does, but the cascade windows a
    // box on texture is merged from scatter more, and the turned scans take it less often. A track
    // shows a frame's box only where one of its detections within faceEvidenceSeconds looks like a
    // face: it scores trustedScore or more, or its windows lie within facePlaceSpread and faceSizeSpread
    // and the turned scans found it too (where they search its size).
    // Off (--cover-weak): every weak track the other rules keep is shown, texture or not, for footage
    // where a missed face costs more than the frame's texture under boxes.
    bool hideTextureTracks = true;
    float facePlaceSpread = 0.2f;
    float faceSizeSpread = 0.35f;
    double faceEvidenceSeconds = 1.5;
    // A weak box around a trusted face of at most this share of its side frames that face, or a group
    // with it (a blurred pan shows such boxes): it is no face of its own and is left out before linking.
    float framingSideRatio = 0.5f;
    // How far from a frame the detections that shape its boxes may lie. A segment (--start/--duration)
    // is tracked with this much of the clip before and after it, so that its boxes are those of one run.
    double reachSeconds = 3.0;
};

// facesPerFrame[i] and frameTimes[i] (seconds) for every frame i of the clip, in order; cutBefore from
// findCuts; motion[i] the picture's move from frame i - 1 to i (missing or unknown ones count as not
// measured). Returns the boxes of every frame, one list per frame. Deterministic.
std::vector<std::vector<CoverBox>> trackClip(const std::vector<std::vector<FaceBox>>& facesPerFrame,
                                             const std::vector<double>& frameTimes,
                                             const std::vector<bool>& cutBefore,
                                             const std::vector<PictureMotion>& motion, int32_t width,
                                             int32_t height, const ClipTracking& tracking);
