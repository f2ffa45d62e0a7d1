// The tiling of the composite pass, checked pixel by pixel against the shader's own bounds test:
// the rectangles cover the output exactly once, and every box the shader would not skip at a pixel
// is in that pixel's list, in list order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "render/composite_tiles.h"

namespace {

BoxLayout layoutOf(const std::vector<std::vector<float>>& boxes) {
    BoxLayout layout;
    layout.count = static_cast<int>(boxes.size());
    for (size_t i = 0; i < boxes.size(); ++i)
        for (int k = 0; k < 4; ++k) {
            layout.boxes[4 * i + k] = boxes[i][static_cast<size_t>(k)];
            layout.info[4 * i + k] = static_cast<float>(10 * i + k);
        }
    return layout;
}

// The composite shader's test for "box i may touch the pixel centred at px", as it computes it.
bool shaderReaches(const BoxLayout& layout, int i, const BoxReachLook& look, float px, float py) {
    const float* b = layout.boxes + 4 * i;
    const float cx = (b[0] + b[2]) * 0.5f, cy = (b[1] + b[3]) * 0.5f;
    const float hx = (b[2] - b[0]) * 0.5f + look.padding, hy = (b[3] - b[1]) * 0.5f + look.padding;
    const float qx = px - cx, qy = py - cy, t = look.thickness;
    const float lh = 8.0f * look.labelCell, lw = 137.0f * look.labelCell;
    const float ext = look.labels ? lh + t + 2.0f : 0.0f;
    return !(qx < -hx - t - 2.0f || qx > std::max(hx, -hx + lw) + t + 2.0f || qy < -hy - t - 2.0f ||
             qy > hy + t + 2.0f + ext);
}

struct Case {
    const char* name;
    std::vector<std::vector<float>> boxes;
    BoxReachLook look;
    int width, height, tile;
};

// For each pixel, the index of the draw whose rectangles cover it (-1: none, -2: more than one).
std::vector<int> coverage(const CompositeTiling& tiling, int width, int height) {
    std::vector<int> owner(static_cast<size_t>(width) * height, -1);
    for (size_t d = 0; d < tiling.draws.size(); ++d) {
        const TileDraw& draw = tiling.draws[d];
        for (int k = draw.firstRect; k < draw.firstRect + draw.rectCount; ++k) {
            const TileRect& r = tiling.rects[static_cast<size_t>(k)];
            EXPECT_GT(r.width, 0);
            EXPECT_GT(r.height, 0);
            for (int y = std::max(r.y, 0); y < std::min(r.y + r.height, height); ++y)
                for (int x = std::max(r.x, 0); x < std::min(r.x + r.width, width); ++x) {
                    int& o = owner[static_cast<size_t>(y) * width + x];
                    o = o == -1 ? static_cast<int>(d) : -2;
                }
        }
    }
    return owner;
}

TEST(CompositeTiles, EveryPixelGetsEveryBoxTheShaderWouldDraw) {
    const std::vector<Case> cases = {
        {"no boxes", {}, {0, 2, 2, true}, 200, 120, 16},
        {"one box with its label plate", {{40, 30, 80, 70}}, {0, 2, 2, true}, 400, 120, 16},
        {"labels off, thick outline, padding", {{40, 30, 80, 70}}, {10, 12, 2, false}, 200, 120, 16},
        {"negative padding turns a box inside out", {{60, 40, 70, 50}, {10, 10, 20, 90}}, {-40, 1, 1, true},
         200, 120, 8},
        {"overlaps keep their order, edges past the frame", {{-30, -10, 60, 50}, {40, 30, 150, 130},
                                                             {100, 20, 230, 60}, {0, 0, 200, 120}},
         {3, 4, 1, true}, 200, 120, 16},
        {"tile size that does not divide the frame", {{13.5f, 7.25f, 99.5f, 64.75f}, {150, 90, 151, 91}},
         {0, 0.5f, 3, true}, 197, 113, 24},
        {"far away and zero-sized boxes", {{-500, -500, -400, -400}, {5000, 50, 6000, 60}, {50, 50, 50, 50}},
         {0, 2, 2, true}, 200, 120, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BoxLayout layout = layoutOf(c.boxes);
        CompositeTiling tiling;
        tileComposite(layout, c.look, c.width, c.height, c.tile, tiling);
        const std::vector<int> owner = coverage(tiling, c.width, c.height);
        int missing = 0, overlapping = 0, lost = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                const int o = owner[static_cast<size_t>(y) * c.width + x];
                missing += o == -1;
                overlapping += o == -2;
                if (o < 0)
                    continue;
                const uint64_t list = tiling.draws[static_cast<size_t>(o)].boxes;
                for (int i = 0; i < layout.count; ++i)
                    lost += shaderReaches(layout, i, c.look, x + 0.5f, y + 0.5f) && !(list >> i & 1);
            }
        EXPECT_EQ(missing, 0);
        EXPECT_EQ(overlapping, 0);
        EXPECT_EQ(lost, 0);
        // One draw per distinct list.
        for (size_t d = 1; d < tiling.draws.size(); ++d)
            EXPECT_LT(tiling.draws[d - 1].boxes, tiling.draws[d].boxes);
    }
}

TEST(CompositeTiles, ABoxCostsOnlyTheTilesItReaches) {
    // A 40 x 40 box without label on a 1920 x 1080 frame touches a handful of 32-pixel tiles. The
    // shader's test keeps the plate's width even without labels: 274 pixels from the left edge.
    const BoxLayout layout = layoutOf({{1000, 500, 1040, 540}});
    CompositeTiling tiling;
    tileComposite(layout, {0, 2, 2, false}, 1920, 1080, 32, tiling);
    ASSERT_EQ(tiling.draws.size(), 2u);
    EXPECT_EQ(tiling.draws[0].boxes, 0u);
    EXPECT_EQ(tiling.draws[1].boxes, 1u);
    // With its 2 + 2 + 1 pixel margins the reach is 285 x 50 pixels: at most 11 x 3 tiles.
    const std::vector<int> owner = coverage(tiling, 1920, 1080);
    const long covered = std::count(owner.begin(), owner.end(), 1);
    EXPECT_LE(covered, 11 * 3 * 32 * 32);
    EXPECT_GE(covered, 285 * 50);
    // Far-apart tiles with no box merge into a few large rectangles.
    EXPECT_LE(tiling.draws[0].rectCount, 4);
}

}  // namespace
