#include "render/blur_regions.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "render/composite_tiled.h"

namespace {

// The GPU interpolates and filters in its own precision: a coordinate this close to a texel
// boundary may fall on either side of it. (A texel it then reads beyond the exact footprint has a
// weight far below the filter's precision.)
constexpr double texelSlack = 1.0 / 32.0;
// A pixel of slack around a mask bound, as the tiles have around a box's reach.
constexpr float maskSlack = 1.0f;
// Below this many texels a second draw costs more than shading a few texels twice.
constexpr int64_t drawCostTexels = 1024;

// "Rectangle" (and its corner rounding) is an exact distance: its mask, 1 - smoothstep(-0.5, 0.5,
// d), is above 0 only where d < 0.5, which lies within half a pixel of the padded box.
PixelRect rectangleMask(const BoxLayout& layout, int i, float padding) {
    const float* b = layout.boxes + 4 * i;
    const float cx = (b[0] + b[2]) * 0.5f, cy = (b[1] + b[3]) * 0.5f;
    const float hx = std::max((b[2] - b[0]) * 0.5f + padding, 0.0f) + 0.5f + maskSlack;
    const float hy = std::max((b[3] - b[1]) * 0.5f + padding, 0.0f) + 0.5f + maskSlack;
    return {cx - hx, cy - hy, cx + hx, cy + hy};
}

bool isFinite(const PixelRect& r) {
    return std::isfinite(r.x0) && std::isfinite(r.y0) && std::isfinite(r.x1) && std::isfinite(r.y1);
}

// Texels [lo, hi] of a target `size` texels long that a bilinear read at texture coordinates
// [from, to] touches.
void texelSpan(double from, double to, int size, int& lo, int& hi) {
    lo = static_cast<int>(std::max(std::floor(from * size - 0.5 - texelSlack), 0.0));
    hi = static_cast<int>(std::min(std::floor(to * size - 0.5 + texelSlack) + 1.0, static_cast<double>(size - 1)));
}

int64_t area(const TexelRect& r) { return static_cast<int64_t>(r.width()) * r.height(); }

TexelRect bounds(const TexelRect& a, const TexelRect& b) {
    return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

}  // namespace

BlurCoverage censorCoverage(const BoxLayout& layout, const CompositeUniforms& uniforms) {
    BlurCoverage coverage;
    if (uniforms.censor != static_cast<int>(CensorMode::InsideBoxes))
        return coverage;
    coverage.everywhere = false;
    const BoxReachLook look = boxReachLook(uniforms);
    const bool rectangle = uniforms.shape == static_cast<int>(FrameShape::Rectangle);
    const int count = std::clamp(layout.count, 0, maxShownBoxes);
    for (int i = 0; i < count; ++i) {
        if (!(layout.info[4 * i + 2] > 0.0f))
            continue;  // a box without presence adds nothing to the mask
        // Other shapes are not all exact distances (an ellipse's soft edge reaches far along its
        // long axis): for them the shader's own bounds test is the limit.
        const PixelRect r = rectangle ? rectangleMask(layout, i, uniforms.padding) : boxReach(layout, i, look);
        if (!isFinite(r))
            return BlurCoverage{};
        coverage.rects[coverage.count++] = r;
    }
    return coverage;
}

TexelRegion coveredTexels(const BlurCoverage& coverage, float W, float H, TargetSize size) {
    TexelRegion region;
    for (int k = 0; k < coverage.count; ++k) {
        const PixelRect& p = coverage.rects[k];
        // The composite samples the blur at its pixel centres, which run from 0.5 to W - 0.5.
        const double x0 = std::max<double>(p.x0, 0.5), x1 = std::min<double>(p.x1, W - 0.5);
        const double y0 = std::max<double>(p.y0, 0.5), y1 = std::min<double>(p.y1, H - 0.5);
        if (x0 > x1 || y0 > y1)
            continue;
        TexelRect r;
        texelSpan(x0 / W, x1 / W, size.width, r.x0, r.x1);
        texelSpan(y0 / H, y1 / H, size.height, r.y0, r.y1);
        if (r.x0 <= r.x1 && r.y0 <= r.y1)
            region.rects[region.count++] = r;
    }
    return region;
}

TexelRegion sourceTexels(const TexelRegion& region, TargetSize dest, TargetSize source, float reachU,
                         float reachV) {
    TexelRegion out;
    for (int k = 0; k < region.count; ++k) {
        const TexelRect& d = region.rects[k];
        TexelRect s;
        // Pixel x of the destination shades at texture coordinate (x + 0.5) / width.
        texelSpan((d.x0 + 0.5) / dest.width - reachU, (d.x1 + 0.5) / dest.width + reachU, source.width, s.x0,
                  s.x1);
        texelSpan((d.y0 + 0.5) / dest.height - reachV, (d.y1 + 0.5) / dest.height + reachV, source.height, s.y0,
                  s.y1);
        if (s.x0 <= s.x1 && s.y0 <= s.y1)
            out.rects[out.count++] = s;
    }
    return out;
}

void mergeRegion(TexelRegion& region) {
    for (bool merged = true; merged;) {
        merged = false;
        for (int i = 0; i < region.count && !merged; ++i)
            for (int j = i + 1; j < region.count; ++j) {
                const TexelRect b = bounds(region.rects[i], region.rects[j]);
                if (area(b) <= area(region.rects[i]) + area(region.rects[j]) + drawCostTexels) {
                    region.rects[i] = b;
                    region.rects[j] = region.rects[--region.count];
                    merged = true;
                    break;
                }
            }
    }
}
