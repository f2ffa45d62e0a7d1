// A cascade whose trees compare the same pixels as another's, turned in the picture plane: for faces
// tilted by that angle. Turning moves the corner samples out of the window's byte range, so the
// offsets are also shrunk by `shrink` (at most 1): a window of side s / shrink of the turned cascade
// samples what a window of side s of the upright one would, turned.
#pragma once

#include <cstdint>
#include <vector>

struct FaceCascade;

struct TiltedCascade {
    std::vector<uint8_t> bytes;  // the cascade byte format, 4-byte aligned
    float shrink;                // face side = window side x shrink

    const FaceCascade* cascade() const { return reinterpret_cast<const FaceCascade*>(bytes.data()); }
};

// Turns every node offset of `upright` by `degrees` (positive: clockwise on screen, y down) and
// rounds it to the nearest byte; leaves and thresholds stay.
TiltedCascade tiltCascade(const FaceCascade* upright, float degrees);
