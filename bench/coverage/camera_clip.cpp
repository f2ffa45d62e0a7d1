/*
 * Films a strip of pictures with a moving virtual camera and works out where each labelled face
 * lands in a frame. toFrame and toWorld are two directions of one pose mapping: facesInFrame sends
 * label centres through the first, renderFrame sends pixels back through the second into the
 * pyramids from buildPyramids. Labels and pixels therefore agree only while the two stay exact
 * inverses. The picture list given to buildPyramids and facesInFrame must be the one the
 * placements index. No state is kept here between calls.
 */
#include "camera_clip.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include "picture_resize.h"

namespace {

constexpr uint8_t kBackground = 110;  // the world between and around the photographs

struct Vec {
    double x, y;
};

// World point -> output pixel (edge coordinates) for a pose.
Vec toFrame(const ClipPlan& plan, const CameraPose& p, Vec w) {
    // Turns the offset by -roll, then scales and moves the origin to the frame's centre. With a
    // roll of 90 degrees, zoom 2 and a 1280x720 frame, a point one world pixel right of the camera
    // lands at (640, 358), above the centre.
    const double dx = w.x - p.cx, dy = w.y - p.cy, c = std::cos(p.roll), s = std::sin(p.roll);
    return Vec{(c * dx + s * dy) * p.zoom + 0.5 * plan.width, (-s * dx + c * dy) * p.zoom + 0.5 * plan.height};
}

// Output pixel -> world point: the inverse of toFrame.
Vec toWorld(const ClipPlan& plan, const CameraPose& p, Vec f) {
    // Undoes toFrame's steps in reverse order: centre, zoom, then the turn. The zoom must not be
    // zero.
    const double dx = (f.x - 0.5 * plan.width) / p.zoom, dy = (f.y - 0.5 * plan.height) / p.zoom;
    const double c = std::cos(p.roll), s = std::sin(p.roll);
    return Vec{p.cx + c * dx - s * dy, p.cy + s * dx + c * dy};
}

// Averages blocks of 2x2 pixels. An odd last column or row is dropped: 9 columns become 4, and
// column 8 is not read.
GreyImage halve(const GreyImage& src) {
    GreyImage out;
    out.cols = std::max(1, src.cols / 2);
    out.rows = std::max(1, src.rows / 2);
    out.pixels.resize(static_cast<size_t>(out.cols) * out.rows);
    for (int32_t y = 0; y < out.rows; ++y)
        for (int32_t x = 0; x < out.cols; ++x) {
            // The clamps matter when a side is one pixel long: both samples then read that same
            // pixel.
            const int32_t x0 = std::min(2 * x, src.cols - 1), x1 = std::min(2 * x + 1, src.cols - 1);
            const int32_t y0 = std::min(2 * y, src.rows - 1), y1 = std::min(2 * y + 1, src.rows - 1);
            const uint8_t* p = src.pixels.data();
            // The added 2 rounds to the nearest grey: 10, 10, 11, 11 give 44 / 4 = 11.
            out.pixels[static_cast<size_t>(y) * out.cols + x] = static_cast<uint8_t>(
                (p[y0 * src.cols + x0] + p[y0 * src.cols + x1] + p[y1 * src.cols + x0] + p[y1 * src.cols + x1] + 2) / 4);
        }
    return out;
}

// One shutter sample's pose, prepared for walking along output rows: the world step per output
// pixel and the pyramid level of every placement (the footprint is the same everywhere in a frame).
struct PoseWalk {
    CameraPose pose;
    double stepX, stepY;  // world offset per output pixel to the right
    std::vector<int32_t> levels;
};

PoseWalk walkOf(const ClipPlan& plan, const WorldPictures& world, const CameraPose& pose) {
    PoseWalk w{pose, std::cos(pose.roll) / pose.zoom, std::sin(pose.roll) / pose.zoom, {}};
    for (const Placement& p : plan.placements) {
        // At zoom 0.25 and scale 1 an output pixel spans 4 picture pixels, so log2 gives level 2.
        // A span of 3 is floored to level 1, the sharper neighbour. Magnified pictures stay at
        // level 0, and small pictures stop at their last level.
        const double footprint = 1.0 / (pose.zoom * p.scale);  // picture pixels per output pixel
        const int32_t top = static_cast<int32_t>(world.levels[p.picture].size()) - 1;
        w.levels.push_back(std::clamp(static_cast<int32_t>(std::floor(std::log2(std::max(footprint, 1.0)))), 0, top));
    }
    return w;
}

// Grey of the world at a point, from the pyramid level that matches the pose's footprint.
double sampleWorld(const ClipPlan& plan, const WorldPictures& world, const PoseWalk& walk, Vec w) {
    const auto& ps = plan.placements;
    // Finds the first placement that starts right of the point; the one before it is the sole
    // candidate. This relies on placements being sorted by x0 and not overlapping in x.
    auto it = std::upper_bound(ps.begin(), ps.end(), w.x, [](double x, const Placement& p) { return x < p.x0; });
    if (it == ps.begin())
        return kBackground;
    const size_t k = static_cast<size_t>(it - ps.begin()) - 1;
    const Placement& p = ps[k];
    const std::vector<GreyImage>& levels = world.levels[p.picture];
    const double px = (w.x - p.x0) / p.scale, py = (w.y - p.y0) / p.scale;
    if (px < 0.0 || py < 0.0 || px >= levels[0].cols || py >= levels[0].rows)
        return kBackground;
    const GreyImage& img = levels[walk.levels[k]];
    // Scales level 0 coordinates to the chosen level, then shifts by half a pixel so that whole
    // numbers fall on pixel centres: px = 10 at level 1 becomes 4.5.
    const double f = std::ldexp(1.0, -walk.levels[k]);
    return bilinearSample(img.pixels.data(), img.rows, img.cols, px * f - 0.5, py * f - 0.5);
}

// A hash of the frame and pixel: noise that repeats from run to run.
double gaussianNoise(uint64_t key) {
    auto mix = [](uint64_t z) {
        z += 0x9e3779b97f4a7c15ull;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    };
    const uint64_t a = mix(key), b = mix(a);
    // Box-Muller transform of two uniform numbers made from the top 53 bits of each hash. The
    // added 0.5 keeps u1 above zero, where the logarithm is finite.
    const double u1 = (static_cast<double>(a >> 11) + 0.5) * 0x1p-53, u2 = static_cast<double>(b >> 11) * 0x1p-53;
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
}

}  // namespace

bool faceCounts(const FrameFace& f, int32_t width, int32_t height, float minSide) {
    if (f.side < minSide)
        return false;
    const float c = std::cos(f.roll), s = std::sin(f.roll), h = 0.5f * f.side;
    // A turned square reaches further than half its side: at 45 degrees a side of 40 needs 28.3
    // pixels to each border instead of 20.
    const float ex = h * (std::fabs(c) + std::fabs(s)), ey = ex;  // half extent of the turned square
    return f.cx - ex >= 0.0f && f.cy - ey >= 0.0f && f.cx + ex <= width && f.cy + ey <= height;
}

bool insideFace(const FrameFace& f, float x, float y, float grow) {
    // Turns the offset back into the square's own axes, where the test is a plain comparison with
    // half the side.
    const float dx = x - f.cx, dy = y - f.cy, c = std::cos(f.roll), s = std::sin(f.roll);
    const float h = 0.5f * f.side * grow;
    return std::fabs(c * dx + s * dy) <= h && std::fabs(-s * dx + c * dy) <= h;
}

int32_t shotAt(const ClipPlan& plan, double seconds) {
    // Counts the cuts at or before the time, so a cut's own instant belongs to the new shot: with
    // cuts at 2 and 5, 1.9 gives 0 and 2.0 gives 1.
    return static_cast<int32_t>(std::upper_bound(plan.cuts.begin(), plan.cuts.end(), seconds) - plan.cuts.begin());
}

std::vector<FrameFace> facesInFrame(const ClipPlan& plan, const std::vector<LabelledPicture>& pictures, int32_t frame) {
    const CameraPose pose = plan.pose(frame / plan.fps);
    std::vector<FrameFace> faces;
    for (size_t i = 0; i < plan.placements.size(); ++i) {
        const Placement& p = plan.placements[i];
        const auto& squares = pictures[p.picture].faces;
        for (size_t j = 0; j < squares.size(); ++j) {
            const Vec c = toFrame(plan, pose, Vec{p.x0 + squares[j].cx * p.scale, p.y0 + squares[j].cy * p.scale});
            // reach is half the diagonal of the square grown by 1.5, enough for any roll: 42.4
            // pixels for a side of 40. It must keep pace with kHeadGrow, or the scorer would miss
            // faces whose grown square still touches the frame.
            const double side = squares[j].side * p.scale * pose.zoom, reach = 0.75 * side * std::sqrt(2.0);
            if (c.x + reach < 0 || c.y + reach < 0 || c.x - reach > plan.width || c.y - reach > plan.height)
                continue;
            // The ids stay distinct as long as a picture has at most 1000 labels. The negated roll
            // makes insideFace undo exactly the turn that toFrame applied.
            faces.push_back(FrameFace{static_cast<int32_t>(i * 1000 + j), static_cast<float>(c.x),
                                      static_cast<float>(c.y), static_cast<float>(side),
                                      static_cast<float>(-pose.roll)});
        }
    }
    return faces;
}

WorldPictures buildPyramids(const std::vector<LabelledPicture>& pictures) {
    WorldPictures world;
    for (const LabelledPicture& p : pictures) {
        std::vector<GreyImage> levels{p.picture};
        // Stops once either side is 8 or less: 100x60 gives 50x30, 25x15 and 12x7, four levels
        // with the original.
        while (levels.back().cols > 8 && levels.back().rows > 8)
            levels.push_back(halve(levels.back()));
        world.levels.push_back(std::move(levels));
    }
    return world;
}

void renderFrame(const ClipPlan& plan, const WorldPictures& world, int32_t frame, int32_t threads,
                 std::vector<uint8_t>& grey) {
    const double t = frame / plan.fps, half = 0.5 * plan.shutter / plan.fps;
    // The shutter stays inside the frame's shot: a cut has no blur across it.
    const int32_t shot = shotAt(plan, t);
    const double shotStart = shot > 0 ? plan.cuts[shot - 1] : -1e9;
    // Ends just before the next cut because the cut's own time already has the new shot's pose.
    // The huge values mean no cut on that side.
    const double shotEnd = shot < static_cast<int32_t>(plan.cuts.size()) ? plan.cuts[shot] - 1e-6 : 1e9;
    const double open = std::max(t - half, shotStart), close = std::min(t + half, shotEnd);

    // Enough samples that the picture moves about a pixel between two of them.
    const CameraPose mid = plan.pose(t), a = plan.pose(open), b = plan.pose(close);
    double travel = 0.0;
    // The shift between two poses varies linearly over the frame, so its largest length is found
    // at a corner.
    for (Vec corner : {Vec{0, 0}, Vec{double(plan.width), 0}, Vec{0, double(plan.height)},
                       Vec{double(plan.width), double(plan.height)}}) {
        const Vec w = toWorld(plan, mid, corner), fa = toFrame(plan, a, w), fb = toFrame(plan, b, w);
        travel = std::max(travel, std::hypot(fa.x - fb.x, fa.y - fb.y));
    }
    const int32_t samples = std::clamp(static_cast<int32_t>(std::ceil(travel)), 1, 32);
    std::vector<PoseWalk> walks;
    // Samples sit at the middles of equal slices of the exposure: four of them at 1/8, 3/8, 5/8
    // and 7/8. A single sample uses t itself, the time facesInFrame uses.
    for (int32_t k = 0; k < samples; ++k)
        walks.push_back(walkOf(plan, world, plan.pose(samples == 1 ? t : open + (close - open) * (k + 0.5) / samples)));
    const double gain = plan.gain(t);

    grey.assign(static_cast<size_t>(plan.width) * plan.height, 0);
    // Each thread takes every step-th row and has its own sum buffer, so no two write the same
    // pixel and no lock is needed.
    auto rows = [&](int32_t first, int32_t step) {
        std::vector<double> sum(plan.width);
        for (int32_t y = first; y < plan.height; y += step) {
            std::fill(sum.begin(), sum.end(), 0.0);
            for (const PoseWalk& walk : walks) {
                // Starts at the centre of the row's first pixel; adding the constant step replaces
                // a full toWorld per pixel.
                Vec w = toWorld(plan, walk.pose, Vec{0.5, y + 0.5});
                for (int32_t x = 0; x < plan.width; ++x, w.x += walk.stepX, w.y += walk.stepY)
                    sum[x] += sampleWorld(plan, world, walk, w);
            }
            for (int32_t x = 0; x < plan.width; ++x) {
                const size_t i = static_cast<size_t>(y) * plan.width + x;
                // The key holds the frame in its upper half and the pixel index in its lower half,
                // so the noise does not depend on the thread count. It is added after the gain and
                // is not scaled by it.
                const double v = sum[x] / samples * gain +
                                 plan.noise * gaussianNoise((static_cast<uint64_t>(frame) << 32) ^ i);
                grey[i] = static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
            }
        }
    };
    std::vector<std::thread> pool;
    // The calling thread renders share 0 itself, so one thread starts no others. The count must be
    // at least 1, since it is also the row step. The workers use locals by reference and must be
    // joined before returning.
    for (int32_t k = 1; k < threads; ++k)
        pool.emplace_back(rows, k, threads);
    rows(0, threads);
    for (std::thread& th : pool)
        th.join();
}
