// One box found by the detection worker, as fractions of the detection image (y down from the top).
#pragma once

#include <cstdint>

enum DetectionKind : int32_t { Face = 0, Body = 1 };

struct Detection {
    float x, y, w, h;
    int32_t kind;
};
static_assert(sizeof(Detection) == 20, "detections are stored back to back");
