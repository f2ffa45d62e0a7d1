#include "framework/parameter_values.h"

#include <algorithm>
#include <cmath>

#include "ffgl/ffgl_abi.h"

namespace mire {

int roundOption(float value) { return static_cast<int>(std::lround(value)); }

float acceptedValue(uint32_t type, float min, float max, size_t elementCount, float x) {
    if (type == FF_TYPE_STANDARD || type == FF_TYPE_INTEGER) {
        if (max > min)
            x = std::clamp(x, min, max);
    } else if (type == FF_TYPE_OPTION && elementCount != 0) {
        x = std::min(x, static_cast<float>(elementCount - 1));
        if (!(x > 0.0f))
            x = 0.0f;
    }
    return x;
}

Color ParameterValues::readColor(uint32_t hueId) const {
    const float h = values[hueId] - std::floor(values[hueId]);
    const float s = std::clamp(values[hueId + 1], 0.0f, 1.0f);
    const float v = std::clamp(values[hueId + 2], 0.0f, 1.0f);
    const float offsets[3] = {0.0f, 4.0f, 2.0f};
    float rgb[3];
    for (int i = 0; i < 3; ++i) {
        const float t = std::fmod(h * 6.0f + offsets[i], 6.0f);
        const float c = std::clamp(std::fabs(t - 3.0f) - 1.0f, 0.0f, 1.0f);
        rgb[i] = (1.0f - s + s * c) * v;
    }
    return {rgb[0], rgb[1], rgb[2], values[hueId + 3]};
}

}  // namespace mire
