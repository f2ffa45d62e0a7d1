/*
 * Converts between packed 8-bit channels and floats in 0..1 through the shared HSV conversion,
 * which alpha bypasses.
 */
#include "colour_hsv.h"

#include <algorithm>
#include <cmath>

#include "ffgl/ffgl_hsv.h"

namespace {

uint32_t toByte(float v) { return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

float fromByte(uint32_t abgr, int shift) { return static_cast<float>((abgr >> shift) & 0xFFu) / 255.0f; }

}  // namespace

HsvaColour hsvaFromObsColour(uint32_t abgr) {
    const ffgl::Hsv hsv = ffgl::rgbToHsv(fromByte(abgr, 0), fromByte(abgr, 8), fromByte(abgr, 16));
    return {hsv.h, hsv.s, hsv.v, fromByte(abgr, 24)};
}

uint32_t obsColourFromHsva(const HsvaColour& c) {
    const ffgl::Rgb rgb = ffgl::hsvToRgb(c.hue, c.saturation, c.brightness);
    return toByte(rgb.r) | toByte(rgb.g) << 8 | toByte(rgb.b) << 16 | toByte(c.alpha) << 24;
}
