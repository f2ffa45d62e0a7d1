// The rule between red, green, blue and the colour parameter types (FF_TYPE_HUE, _SATURATION,
// _BRIGHTNESS), one for both sides of the ABI: a plugin declaring and reading its colours, a host
// turning a colour its user picks into the parameters and back.
#pragma once

#include <algorithm>
#include <cmath>

namespace ffgl {

struct Hsv {
    float h, s, v;  // hue in 0..1 (1 is red again), saturation, brightness
};

struct Rgb {
    float r, g, b;
};

// From the largest channel, red before green before blue on ties; hue 0 for a grey.
inline Hsv rgbToHsv(float r, float g, float b) {
    const float mx = std::max({r, g, b});
    const float mn = std::min({r, g, b});
    const float d = mx - mn;
    float h = 0.0f;
    if (d > 1e-6f) {
        if (mx == r)
            h = std::fmod((g - b) / d + 6.0f, 6.0f);
        else if (mx == g)
            h = (b - r) / d + 2.0f;
        else
            h = (r - g) / d + 4.0f;
        h /= 6.0f;
    }
    const float s = mx > 1e-6f ? d / mx : 0.0f;
    return {h, s, mx};
}

// Any stored values: the hue wraps to 0..1, saturation and brightness are clamped to 0..1.
inline Rgb hsvToRgb(float hue, float saturation, float brightness) {
    const float h = hue - std::floor(hue);
    const float s = std::clamp(saturation, 0.0f, 1.0f);
    const float v = std::clamp(brightness, 0.0f, 1.0f);
    const float offsets[3] = {0.0f, 4.0f, 2.0f};
    float rgb[3];
    for (int i = 0; i < 3; ++i) {
        const float t = std::fmod(h * 6.0f + offsets[i], 6.0f);
        const float c = std::clamp(std::fabs(t - 3.0f) - 1.0f, 0.0f, 1.0f);
        rgb[i] = (1.0f - s + s * c) * v;
    }
    return {rgb[0], rgb[1], rgb[2]};
}

}  // namespace ffgl
