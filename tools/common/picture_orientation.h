// How a photograph is meant to be shown: phones store a picture as the sensor read it and say in the
// JPEG's EXIF block how to turn (and perhaps mirror) it, and viewers show it turned. The tools search
// and write pictures the way they are shown, since the face cascade finds upright faces only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// EXIF's orientation values: how the stored picture becomes the shown one.
enum class PictureOrientation : uint16_t {
    Upright = 1,
    Mirrored = 2,            // left and right swapped
    HalfTurn = 3,            // turned 180 degrees
    Flipped = 4,             // top and bottom swapped
    MirroredQuarterLeft = 5, // mirrored, then turned 90 degrees anticlockwise (rows become columns)
    QuarterRight = 6,        // turned 90 degrees clockwise
    MirroredQuarterRight = 7,// mirrored, then turned 90 degrees clockwise
    QuarterLeft = 8,         // turned 90 degrees anticlockwise
};

// The orientation a JPEG file's bytes state in their EXIF block (APP1 "Exif"); Upright for another
// kind of file, a JPEG without one, or a block that is damaged or states a value outside 1 to 8.
// Reads nothing beyond `size` bytes.
PictureOrientation jpegOrientation(const uint8_t* bytes, size_t size);

// Whether the shown picture's width is the stored height.
bool swapsSides(PictureOrientation orientation);

// The shown picture of RGBA rows (top row first) `width` x `height` stored as `orientation` says:
// (swapsSides ? height x width : width x height) RGBA rows.
void showUpright(const uint8_t* stored, int width, int height, PictureOrientation orientation,
                 std::vector<uint8_t>& shown);
