#include "scenarios.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Random {
    uint64_t state;
    uint64_t next() {
        uint64_t z = (state += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
    double uniform(double lo, double hi) { return lo + (hi - lo) * (next() >> 11) * 0x1p-53; }
    double logUniform(double lo, double hi) { return std::exp(uniform(std::log(lo), std::log(hi))); }
};

double smoothstep(double u) {
    u = std::clamp(u, 0.0, 1.0);
    return u * u * (3.0 - 2.0 * u);
}

float medianSide(const LabelledPicture& p) {
    std::vector<float> sides;
    for (const FaceSquare& f : p.faces)
        sides.push_back(f.side);
    std::nth_element(sides.begin(), sides.begin() + sides.size() / 2, sides.end());
    return sides[sides.size() / 2];
}

// Mean height of a picture's faces: pictures are laid with it on the camera's path.
double faceRow(const LabelledPicture& p) {
    double sum = 0.0;
    for (const FaceSquare& f : p.faces)
        sum += f.cy;
    return sum / p.faces.size();
}

// Photographs from `order` (cyclically, from `first`) laid left to right from x = 0 with their faces'
// mean height on y = 0, until the strip is `length` long. Each is scaled so that its median face is drawn from
// [faceLo, faceHi] output pixels at zoom 1.
std::vector<Placement> layStrip(const std::vector<LabelledPicture>& pictures, const std::vector<int32_t>& order,
                                size_t first, double length, double faceLo, double faceHi, Random& random) {
    std::vector<Placement> strip;
    double x = 0.0;
    for (size_t k = first; x < length || strip.empty(); ++k) {
        const int32_t i = order[k % order.size()];
        const LabelledPicture& p = pictures[i];
        const double scale = std::clamp(random.logUniform(faceLo, faceHi) / medianSide(p), 0.4, 5.0);
        strip.push_back(Placement{i, x, -faceRow(p) * scale, scale});
        x += p.picture.cols * scale;
    }
    return strip;
}

// Shots of random length in [lo, hi] seconds filling the clip; returns the cut times.
std::vector<double> shotCuts(double seconds, double lo, double hi, Random& random) {
    std::vector<double> cuts;
    for (double t = random.uniform(lo, hi); t < seconds - 0.3; t += random.uniform(lo, hi))
        cuts.push_back(t);
    return cuts;
}

}  // namespace

const std::vector<std::string>& scenarioNames() {
    static const std::vector<std::string> names = {"slow_pan", "fast_pan", "cuts", "zoom", "shake", "exposure", "roll"};
    return names;
}

bool planScenario(const std::string& name, const std::vector<LabelledPicture>& pictures, const ClipSettings& settings,
                  ClipPlan& plan, std::string& error) {
    const auto& names = scenarioNames();
    const auto found = std::find(names.begin(), names.end(), name);
    if (found == names.end()) {
        error = "unknown scenario \"" + name + "\"";
        return false;
    }
    if (pictures.empty()) {
        error = "no annotated pictures";
        return false;
    }
    const size_t index = static_cast<size_t>(found - names.begin());
    Random random{settings.seed * 0x100000001b3ull + index};
    Random shuffle{settings.seed};
    std::vector<int32_t> order(pictures.size());
    std::iota(order.begin(), order.end(), 0);
    for (size_t i = order.size(); i > 1; --i)
        std::swap(order[i - 1], order[shuffle.next() % i]);
    const size_t first = index * pictures.size() / names.size();

    plan = ClipPlan{};
    plan.name = name;
    plan.width = settings.width;
    plan.height = settings.height;
    plan.fps = settings.fps;
    plan.frames = static_cast<int32_t>(std::lround(settings.seconds * settings.fps));
    const double T = settings.seconds, W = settings.width;
    // Pans start with the frame's left edge on the strip's start.
    const double x0 = 0.5 * W;
    constexpr double faceLo = 36.0, faceHi = 140.0;

    if (name == "slow_pan") {
        const double speed = 90.0;  // output pixels per second: 3 per frame
        plan.placements = layStrip(pictures, order, first, W + speed * T + 200.0, faceLo, faceHi, random);
        plan.pose = [=](double t) { return CameraPose{x0 + speed * t, 40.0 * std::sin(2.0 * kPi * t / 7.0), 1.0, 0.0}; };
    } else if (name == "fast_pan") {
        // Moves of 1100 px in 1.1 s (peak 50 px a frame), each after a hold of 0.5 s.
        const double move = 1100.0, moveTime = 1.1, hold = 0.5, cycle = moveTime + hold;
        plan.placements = layStrip(pictures, order, first, W + move * std::ceil(T / cycle) + 200.0, faceLo, faceHi, random);
        plan.pose = [=](double t) {
            const double k = std::floor(t / cycle), u = (t - k * cycle - hold) / moveTime;
            return CameraPose{x0 + move * (k + smoothstep(u)), 0.0, 1.0, 0.0};
        };
    } else if (name == "cuts") {
        // Hard cuts between shots of 0.6 to 1.8 s, each on another photograph, drifting slowly.
        plan.cuts = shotCuts(T, 0.6, 1.8, random);
        const size_t shots = plan.cuts.size() + 1;
        std::vector<CameraPose> starts;
        std::vector<double> vx, vy;
        std::vector<Placement> all;
        double x = 0.0;
        for (size_t k = 0; k < shots; ++k) {
            const int32_t i = order[(first + k) % order.size()];
            const LabelledPicture& p = pictures[i];
            const double scale = std::clamp(random.logUniform(faceLo, faceHi) / medianSide(p), 0.4, 5.0);
            all.push_back(Placement{i, x, -faceRow(p) * scale, scale});
            const double w = p.picture.cols * scale, h = p.picture.rows * scale;
            starts.push_back(CameraPose{x + 0.5 * w + random.uniform(-0.2, 0.2) * w, random.uniform(-0.1, 0.1) * h, 1.0, 0.0});
            const double a = random.uniform(0.0, 2.0 * kPi);
            vx.push_back(40.0 * std::cos(a));
            vy.push_back(40.0 * std::sin(a));
            x += w + W;  // a frame's width apart: one shot shows one photograph
        }
        plan.placements = all;
        const std::vector<double> cuts = plan.cuts;
        plan.pose = [=](double t) {
            const size_t k = static_cast<size_t>(std::upper_bound(cuts.begin(), cuts.end(), t) - cuts.begin());
            const double since = t - (k > 0 ? cuts[k - 1] : 0.0);
            CameraPose p = starts[k];
            p.cx += vx[k] * since;
            p.cy += vy[k] * since;
            return p;
        };
    } else if (name == "zoom") {
        // Shots of 2.5 s, each zooming in on one face from 25 px to up to 150 px (or, every other shot,
        // back out), with a hard cut to the next photograph.
        const double shot = 2.5;
        for (double t = shot; t < T - 0.3; t += shot)
            plan.cuts.push_back(t);
        const size_t shots = plan.cuts.size() + 1;
        std::vector<Placement> all;
        std::vector<double> zSmall, zBig, fx, fy, px, py;
        double x = 0.0;
        for (size_t k = 0; k < shots; ++k) {
            const int32_t i = order[(first + k) % order.size()];
            const LabelledPicture& p = pictures[i];
            all.push_back(Placement{i, x, -0.5 * p.picture.rows, 1.0});
            const FaceSquare& f = *std::max_element(p.faces.begin(), p.faces.end(),
                                                    [](const FaceSquare& a, const FaceSquare& b) { return a.side < b.side; });
            zSmall.push_back(25.0 / f.side);
            zBig.push_back(std::min(150.0 / f.side, 8.0));
            fx.push_back(x + f.cx);
            fy.push_back(-0.5 * p.picture.rows + f.cy);
            px.push_back(x + 0.5 * p.picture.cols);
            py.push_back(0.0);
            x += p.picture.cols + 4.0 * W;
        }
        plan.placements = all;
        plan.pose = [=](double t) {
            const size_t k = std::min(static_cast<size_t>(t / shot), shots - 1);
            double e = smoothstep((t - k * shot) / (shot - 0.3));
            if (k % 2 == 1)
                e = 1.0 - e;
            const double z = zSmall[k] * std::pow(zBig[k] / zSmall[k], e);
            return CameraPose{px[k] + (fx[k] - px[k]) * e, py[k] + (fy[k] - py[k]) * e, z, 0.0};
        };
    } else if (name == "shake") {
        // Hand-held: a slow walk with shake on both axes and in roll, and one whip pan of 1800 px in
        // 0.4 s halfway through.
        const double speed = 120.0, whip = 1800.0, whipAt = 0.5 * T, whipTime = 0.4;
        plan.placements = layStrip(pictures, order, first, W + speed * T + whip + 200.0, faceLo, faceHi, random);
        double ph[8];
        for (double& p : ph)
            p = random.uniform(0.0, 2.0 * kPi);
        plan.pose = [=](double t) {
            const double w = 2.0 * kPi * t;
            const double sx = 14.0 * std::sin(1.7 * w + ph[0]) + 8.0 * std::sin(4.3 * w + ph[1]) + 4.0 * std::sin(7.9 * w + ph[2]);
            const double sy = 11.0 * std::sin(1.3 * w + ph[3]) + 6.0 * std::sin(3.7 * w + ph[4]) + 3.0 * std::sin(8.3 * w + ph[5]);
            const double roll = (1.5 * std::sin(0.9 * w + ph[6]) + 0.8 * std::sin(3.1 * w + ph[7])) * kPi / 180.0;
            return CameraPose{x0 + speed * t + whip * smoothstep((t - whipAt) / whipTime) + sx, sy,
                              1.0 + 0.015 * std::sin(0.37 * w), roll};
        };
    } else if (name == "exposure") {
        // Exposure swinging between 0.45x and 2.2x every 3.5 s, and the light falling to 0.4x for a
        // tenth of the clip, over a slow drift.
        plan.placements = layStrip(pictures, order, first, W + 60.0 * T + 200.0, faceLo, faceHi, random);
        plan.pose = [=](double t) { return CameraPose{x0 + 60.0 * t, 30.0 * std::sin(2.0 * kPi * t / 5.0), 1.0, 0.0}; };
        plan.gain = [=](double t) {
            const double dark = t >= 0.65 * T && t < 0.75 * T ? 0.4 : 1.0;
            return dark * std::exp(std::log(2.2) * std::sin(2.0 * kPi * t / 3.5));
        };
    } else if (name == "roll") {
        // A pan with the camera rolling up to 15 degrees either way.
        plan.placements = layStrip(pictures, order, first, W + 100.0 * T + 400.0, faceLo, faceHi, random);
        plan.pose = [=](double t) {
            return CameraPose{x0 + 100.0 * t, 0.0, 1.0, 15.0 * kPi / 180.0 * std::sin(2.0 * kPi * t / 4.5)};
        };
    }
    return true;
}
