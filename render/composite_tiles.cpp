#include "render/composite_tiles.h"

#include <algorithm>
#include <cmath>

namespace {

// A pixel of slack on every side: the shader's pixel positions come from interpolation.
constexpr float reachSlack = 1.0f;

struct TileRange {
    int lo, hi;  // inclusive; empty when lo > hi
};

// The tiles along one axis whose pixel centres fall within [from, to].
TileRange tilesAlong(float from, float to, int tileSize, int tiles, int pixels) {
    if (std::isnan(from) || std::isnan(to))
        return {0, tiles - 1};  // nothing sane to bound: let the shader decide everywhere
    if (from > to)
        return {1, 0};
    // Tile k holds the centres k * tileSize + 0.5 up to min((k + 1) * tileSize, pixels) - 0.5.
    const double t = tileSize;
    const double lo = std::ceil((static_cast<double>(from) + 0.5) / t - 1.0);
    const double hi = std::floor((static_cast<double>(to) - 0.5) / t);
    const double lastCentre = pixels - 0.5;
    if (hi < 0.0 || lo > tiles - 1 || to < 0.5 || from > lastCentre)
        return {1, 0};
    return {static_cast<int>(std::max(lo, 0.0)), static_cast<int>(std::min(hi, static_cast<double>(tiles - 1)))};
}

}  // namespace

PixelRect boxReach(const BoxLayout& layout, int i, const BoxReachLook& look) {
    const float* b = layout.boxes + 4 * i;
    const float cx = (b[0] + b[2]) * 0.5f, cy = (b[1] + b[3]) * 0.5f;
    const float hx = (b[2] - b[0]) * 0.5f + look.padding, hy = (b[3] - b[1]) * 0.5f + look.padding;
    const float t = look.thickness;
    const float lw = labelPlateCellsWide * look.labelCell;
    const float m = reachMargin;
    const float ext = look.labels ? labelPlateCellsHigh * look.labelCell + t + m : 0.0f;
    return {cx - hx - t - m - reachSlack, cy - hy - t - m - reachSlack, cx + std::max(hx, -hx + lw) + t + m + reachSlack,
            cy + hy + t + m + ext + reachSlack};
}

void tileComposite(const BoxLayout& layout, const BoxReachLook& look, int width, int height, int tileSize,
                   CompositeTiling& out) {
    out.draws.clear();
    out.rects.clear();
    width = std::max(width, 1);
    height = std::max(height, 1);
    tileSize = std::max(tileSize, 1);
    const int nx = (width + tileSize - 1) / tileSize, ny = (height + tileSize - 1) / tileSize;

    std::vector<uint64_t>& lists = out.tileLists;
    lists.assign(static_cast<size_t>(nx) * ny, 0);
    const int count = std::clamp(layout.count, 0, maxShownBoxes);
    for (int i = 0; i < count; ++i) {
        const PixelRect r = boxReach(layout, i, look);
        const TileRange xs = tilesAlong(r.x0, r.x1, tileSize, nx, width);
        const TileRange ys = tilesAlong(r.y0, r.y1, tileSize, ny, height);
        for (int y = ys.lo; y <= ys.hi; ++y)
            for (int x = xs.lo; x <= xs.hi; ++x)
                lists[static_cast<size_t>(y) * nx + x] |= uint64_t{1} << i;
    }

    // Runs of equal lists along each row, grown downwards while the row below repeats them.
    std::vector<TileRun>& done = out.runsDone;
    std::vector<TileRun>& open = out.runsOpen;
    std::vector<TileRun>& next = out.runsNext;
    done.clear();
    open.clear();
    for (int y = 0; y < ny; ++y) {
        next.clear();
        for (int x = 0; x < nx;) {
            const uint64_t list = lists[static_cast<size_t>(y) * nx + x];
            int end = x + 1;
            while (end < nx && lists[static_cast<size_t>(y) * nx + end] == list)
                ++end;
            next.push_back({x, end, y, y + 1, list});
            x = end;
        }
        // Both rows are ordered by x, so matching runs meet in one sweep.
        size_t k = 0;
        for (TileRun& run : next) {
            while (k < open.size() && open[k].x0 < run.x0)
                done.push_back(open[k++]);
            if (k < open.size() && open[k].x0 == run.x0 && open[k].x1 == run.x1 && open[k].boxes == run.boxes) {
                run.y0 = open[k].y0;
                ++k;
            }
        }
        while (k < open.size())
            done.push_back(open[k++]);
        open.swap(next);
    }
    done.insert(done.end(), open.begin(), open.end());

    std::stable_sort(done.begin(), done.end(), [](const TileRun& a, const TileRun& b) { return a.boxes < b.boxes; });
    for (const TileRun& run : done) {
        if (out.draws.empty() || out.draws.back().boxes != run.boxes)
            out.draws.push_back({run.boxes, static_cast<int>(out.rects.size()), 0});
        const int x = run.x0 * tileSize, y = run.y0 * tileSize;
        out.rects.push_back({x, y, std::min(run.x1 * tileSize, width) - x, std::min(run.y1 * tileSize, height) - y});
        ++out.draws.back().rectCount;
    }
}
