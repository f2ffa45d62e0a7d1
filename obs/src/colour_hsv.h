// OBS colours (0xAABBGGRR, straight alpha) to and from the effect's colour parameters: hue,
// saturation and brightness in 0..1 as the effect reads them back into red, green and blue, and alpha.
#pragma once

#include <cstdint>

struct HsvaColour {
    float hue = 0.0f, saturation = 0.0f, brightness = 0.0f, alpha = 1.0f;
};

HsvaColour hsvaFromObsColour(uint32_t abgr);
uint32_t obsColourFromHsva(const HsvaColour& colour);
