#include "colour_hsv.h"

#include <algorithm>
#include <cmath>

namespace {

float clamp01(float v) { return std::min(std::max(v, 0.0f), 1.0f); }

uint32_t toByte(float v) { return static_cast<uint32_t>(std::lround(clamp01(v) * 255.0f)); }

// The effect's own reading: t = (6h + offset) mod 6, channel = (1 - s + s * clamp(|t - 3| - 1)) * v.
float channel(const HsvaColour& c, float offset) {
    const float h = c.hue - std::floor(c.hue);
    const float t = std::fmod(h * 6.0f + offset, 6.0f);
    const float k = clamp01(std::fabs(t - 3.0f) - 1.0f);
    const float s = clamp01(c.saturation);
    return (1.0f - s + s * k) * clamp01(c.brightness);
}

}  // namespace

HsvaColour hsvaFromObsColour(uint32_t abgr) {
    const float r = static_cast<float>(abgr & 0xFFu) / 255.0f;
    const float g = static_cast<float>((abgr >> 8) & 0xFFu) / 255.0f;
    const float b = static_cast<float>((abgr >> 16) & 0xFFu) / 255.0f;
    HsvaColour c;
    c.alpha = static_cast<float>((abgr >> 24) & 0xFFu) / 255.0f;
    const float maxc = std::max({r, g, b}), minc = std::min({r, g, b});
    const float delta = maxc - minc;
    float h = 0.0f;
    if (delta > 0.0f) {
        if (maxc == r)
            h = std::fmod((g - b) / delta + 6.0f, 6.0f);
        else if (maxc == g)
            h = (b - r) / delta + 2.0f;
        else
            h = (r - g) / delta + 4.0f;
    }
    c.hue = h / 6.0f;
    c.saturation = maxc > 0.0f ? delta / maxc : 0.0f;
    c.brightness = maxc;
    return c;
}

uint32_t obsColourFromHsva(const HsvaColour& c) {
    return toByte(channel(c, 0.0f)) | toByte(channel(c, 4.0f)) << 8 | toByte(channel(c, 2.0f)) << 16 |
           toByte(c.alpha) << 24;
}
