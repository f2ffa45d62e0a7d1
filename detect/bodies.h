// Body boxes for one detection request: from the connected opaque regions of the input's alpha
// matte, with an estimated head for each body whose upper part holds no face, or, without a
// usable matte, extrapolated below each face.
#pragma once

#include <cstdint>
#include <vector>

#include "detect/detection.h"

// `rgbaBottomUp` holds width x height RGBA8 pixels, bottom row first; width and height are at
// least 16. Appends one body per region of at least 0.4% of the 4x4-cell grid to `bodies`, and a
// head box to `faces` for each such body without a face centred in its top 35%.
void findMatteBodies(const uint8_t* rgbaBottomUp, int32_t width, int32_t height, std::vector<Detection>& faces,
                     std::vector<Detection>& bodies);

// Appends to `bodies`, for each face in order, a box 2.8 face widths wide from 0.15 face heights
// above the face down 7.5 face heights, clipped to the frame.
void bodiesFromFaces(const std::vector<Detection>& faces, std::vector<Detection>& bodies);
