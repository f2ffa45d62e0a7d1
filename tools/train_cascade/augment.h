// Positive training windows rendered from face crops at detection-sized windows, with geometric and
// photometric jitter.
#pragma once

#include <cstdint>

#include "sample.h"

// A square crop with one face box in it; pixels outside the valid rectangle are unknown.
struct FaceCrop {
    const uint8_t* pixels;
    int32_t side;                    // crop is side x side
    float boxCentreX, boxCentreY;    // edge coordinates
    float boxSide;
    int32_t validLeft, validTop, validRight, validBottom;  // right and bottom exclusive
};

struct AugmentOptions {
    int32_t minWindow = 14, maxWindow = 100;  // window sides drawn log-uniformly, as the scan's sizes spread
    double maxRotationDegrees = 10.0;
    double scaleJitter = 0.10;   // of the box side
    double shiftJitter = 0.05;   // of the box side
    bool photometric = true;     // brightness, contrast, gamma, blur, noise
    // Share of windows squeezed into a narrow, dim or bright band of grey levels: pixel comparisons
    // ignore contrast except where rounding makes neighbours equal, as in shadowed or dark faces.
    double lowContrastShare = 0.0;
    // Share of windows given drawn glasses (dark lenses or bare rims, bridge and arms over the eyes):
    // glasses and sunglasses are the most frequent kind of missed face in photographs.
    double glassesShare = 0.0;
};

struct PositiveWindow {
    GreyImage patch;
    int32_t row, col, size;
};

// Renders the face box of `crop` into a window of a drawn size; `key` seeds every draw.
PositiveWindow renderPositive(const FaceCrop& crop, uint64_t key, const AugmentOptions& options);

inline Sample sampleOf(const PositiveWindow& p) { return sampleOf(p.patch, p.row, p.col, p.size); }
