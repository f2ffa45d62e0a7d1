// How the whole picture moved from one frame to the next (a pan, a shake, a whip pan), measured by
// phase correlation of small grey thumbnails: it holds through motion blur and exposure changes, where
// faces are not found. Tracks follow it before they are found, after they are lost and across gaps.
#pragma once

#include <array>
#include <cstdint>

// A frame reduced to a fixed grid of mean grey levels, whatever its size: all that motion needs of it.
inline constexpr int32_t motionThumbnailWidth = 256, motionThumbnailHeight = 128;

struct MotionThumbnail {
    int32_t width = 0, height = 0;  // of the frame it was made from; 0 when there was no frame
    std::array<uint8_t, motionThumbnailWidth * motionThumbnailHeight> grey{};
};

struct PictureMotion {
    bool known = false;      // the two frames agreed on one clear move
    float dx = 0, dy = 0;    // frame pixels: where a point of the earlier frame lies in the later one
};

// `rgba` as for findFaces: width x height RGBA8 pixels, top row first, rows packed.
MotionThumbnail motionThumbnail(const uint8_t* rgba, int32_t width, int32_t height);

// The move from `before` to `after`; not known when they come from frames of different sizes, when
// either is flat or when no single move stands out (a cut, a picture that changed everywhere).
PictureMotion pictureMotion(const MotionThumbnail& before, const MotionThumbnail& after);
