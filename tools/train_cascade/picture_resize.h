// Resampling of grey pictures, as a host scales its frames: bilinear, area-averaged when shrinking.
#pragma once

#include <cstdint>

#include "sample.h"

// Bilinear sample at (x, y) in pixel-centre coordinates, clamped to the picture.
float bilinearSample(const uint8_t* pixels, int32_t rows, int32_t cols, double x, double y);

// The picture scaled to `width` columns (rows in proportion), optionally mirrored.
GreyImage resizeToWidth(const GreyImage& src, int32_t width, bool mirror);
