/*
 * Bounds a sent value by its parameter type and builds a colour from four consecutive stored
 * values.
 */
#include "framework/parameter_values.h"

#include <algorithm>
#include <cmath>

#include "ffgl/ffgl_abi.h"
#include "ffgl/ffgl_hsv.h"

namespace mire {

int roundOption(float value) { return static_cast<int>(std::lround(value)); }

float acceptedValue(uint32_t type, float min, float max, size_t elementCount, float x) {
    if (type == FF_TYPE_STANDARD || type == FF_TYPE_INTEGER) {
        if (max > min)
            x = std::clamp(x, min, max);
    } else if (type == FF_TYPE_OPTION && elementCount != 0) {
        // With 4 elements, 5.7 becomes 3 and -1 becomes 0, while 2.6 stays fractional until
        // roundOption reads it as 3.
        x = std::min(x, static_cast<float>(elementCount - 1));
        if (!(x > 0.0f))
            x = 0.0f;
    }
    return x;
}

Color ParameterValues::readColor(uint32_t hueId) const {
    const ffgl::Rgb rgb = ffgl::hsvToRgb(values[hueId], values[hueId + 1], values[hueId + 2]);
    return {rgb.r, rgb.g, rgb.b, values[hueId + 3]};
}

}  // namespace mire
