// One tracked face or body.
#pragma once

#include <cstdint>

struct Box {
    float x, y, w, h;  // normalised to the detection image, top-left corner, y down
};

struct Target {
    int32_t id = 0;
    int32_t kind = 0;
    Box box{};
    Box smoothBox{};
    int32_t misses = 0;
    float opacity = 0.0f;
    float velocity[2] = {0.0f, 0.0f};
    double lastSeen = 0.0;
};
