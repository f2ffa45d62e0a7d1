/*
 * Converts the tracker's smoothed, normalised boxes into two flat arrays with four floats per
 * target, so the same index i finds a target's edges and its details in both.
 */
#include "track/box_layout.h"

#include <algorithm>
#include <cmath>

namespace {
// Halves go up for negative values too: -2.5 becomes -2, where std::round would give -3.
float snap(float v) { return std::floor(v + 0.5f); }
}  // namespace

void layoutBoxes(const std::vector<const Target*>& displayList, float W, float H, bool pixelSnap, BoxLayout& out) {
    // The tracker never shows more; the cap keeps a longer list from overrunning the arrays.
    const int count = std::min(static_cast<int>(displayList.size()), maxShownBoxes);
    for (int i = 0; i < count; ++i) {
        const Target& target = *displayList[static_cast<size_t>(i)];
        const Box& b = target.smoothBox;
        // Normalised boxes run top-down; the composition runs bottom-up.
        float x0 = b.x * W;
        // With H 1080, b.y 0.25 and b.h 0.5, the bottom edge lies at 1080 - 810 = 270 and the top
        // at 810.
        float y0 = H - (b.y + b.h) * H;
        float x1 = (b.x + b.w) * W;
        float y1 = H - b.y * H;
        if (pixelSnap) {
            x0 = snap(x0);
            y0 = snap(y0);
            x1 = snap(x1);
            y1 = snap(y1);
        }
        float* box = out.boxes + 4 * i;
        box[0] = x0;
        box[1] = y0;
        box[2] = x1;
        box[3] = y1;
        float* info = out.info + 4 * i;
        info[0] = static_cast<float>(target.id);
        info[1] = static_cast<float>(target.kind);
        info[2] = target.opacity;
        info[3] = 0.0f;
    }
    out.count = count;
}

mire::Color clampAlpha(mire::Color color) {
    color.a = std::clamp(color.a, 0.0f, 1.0f);
    return color;
}
