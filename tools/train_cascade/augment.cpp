#include "augment.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "random.h"

namespace {
struct Pose {
    double angle, scale, shiftX, shiftY;
    bool mirror;
};

float bilinear(const FaceCrop& crop, double x, double y) {
    // x, y in pixel-centre coordinates, clamped into the valid rectangle.
    x = std::clamp(x, static_cast<double>(crop.validLeft), static_cast<double>(crop.validRight - 1));
    y = std::clamp(y, static_cast<double>(crop.validTop), static_cast<double>(crop.validBottom - 1));
    const int32_t x0 = static_cast<int32_t>(x), y0 = static_cast<int32_t>(y);
    const int32_t x1 = std::min(x0 + 1, crop.validRight - 1), y1 = std::min(y0 + 1, crop.validBottom - 1);
    const double fx = x - x0, fy = y - y0;
    auto at = [&](int32_t r, int32_t c) { return static_cast<double>(crop.pixels[r * crop.side + c]); };
    return static_cast<float>((at(y0, x0) * (1 - fx) + at(y0, x1) * fx) * (1 - fy) +
                              (at(y1, x0) * (1 - fx) + at(y1, x1) * fx) * fy);
}

// Where a point at offset (dx, dy) from the window centre, in window sides, lands in the crop.
void toCrop(const FaceCrop& crop, const Pose& pose, double dx, double dy, double& x, double& y) {
    const double k = crop.boxSide * pose.scale, c = std::cos(pose.angle), s = std::sin(pose.angle);
    x = crop.boxCentreX + pose.shiftX + k * (c * dx - s * dy);
    y = crop.boxCentreY + pose.shiftY + k * (s * dx + c * dy);
}

bool insideValid(const FaceCrop& crop, const Pose& pose) {
    for (double dy : {-0.5, 0.5})
        for (double dx : {-0.5, 0.5}) {
            double x, y;
            toCrop(crop, pose, dx, dy, x, y);
            if (x < crop.validLeft || x > crop.validRight || y < crop.validTop || y > crop.validBottom)
                return false;
        }
    return true;
}

Pose drawPose(Rng& rng, const AugmentOptions& options, const FaceCrop& crop) {
    const double pi = 3.141592653589793;
    Pose pose{0, 1, 0, 0, rng.uniform() < 0.5};
    for (int attempt = 0; attempt < 16; ++attempt) {
        const double shrink = 1.0 - attempt / 16.0;  // later attempts jitter less, to fit small valid areas
        Pose p = pose;
        p.angle = rng.uniform(-1, 1) * options.maxRotationDegrees * pi / 180 * shrink;
        p.scale = 1.0 + rng.uniform(-1, 1) * options.scaleJitter * shrink;
        p.shiftX = rng.uniform(-1, 1) * options.shiftJitter * crop.boxSide * shrink;
        p.shiftY = rng.uniform(-1, 1) * options.shiftJitter * crop.boxSide * shrink;
        if (insideValid(crop, p))
            return p;
    }
    return pose;
}

// Glasses in face-box units (box centre at 0, side 1, y down): the pack's mean eye centres lie at
// (+-0.218, -0.233), and windows cut from photographs use the same box.
struct Glasses {
    double eyeX, lensY, halfWidth, halfHeight, rim;  // rim: ring width as a share of the lens radius
    double frame, thickness;                         // grey level of rim, bridge and arms; their width
    double lens, opacity;                            // tinted lenses: grey level and how much they hide
};

Glasses drawGlasses(Rng& rng) {
    Glasses g;
    g.eyeX = 0.218 + rng.uniform(-0.005, 0.025);
    g.halfWidth = rng.uniform(0.12, 0.19);
    g.halfHeight = g.halfWidth * rng.uniform(0.55, 0.85);
    g.lensY = -0.233 + rng.uniform(-0.015, 0.03);
    g.rim = rng.uniform(0.06, 0.2);
    g.frame = rng.uniform() < 0.8 ? rng.uniform(0, 90) : rng.uniform(160, 255);
    g.thickness = rng.uniform(0.012, 0.03);
    const bool tinted = rng.uniform() < 0.5;
    g.lens = rng.uniform(0, 80);
    g.opacity = tinted ? rng.uniform(0.7, 1.0) : 0.0;
    return g;
}

// The value at box point (u, v) seen through the glasses.
double throughGlasses(const Glasses& g, double u, double v, double value) {
    const double du = std::abs(u) - g.eyeX, dv = v - g.lensY;
    const double d = std::sqrt((du / g.halfWidth) * (du / g.halfWidth) + (dv / g.halfHeight) * (dv / g.halfHeight));
    if (d < 1.0)
        return value + (g.lens - value) * g.opacity;
    if (d < 1.0 + g.rim)
        return g.frame;
    // Bridge and arms: one bar across the face at the top of the lenses (it passes the lens centres inside
    // the lenses, which are drawn above).
    const double barY = g.lensY - 0.4 * g.halfHeight;
    return std::abs(u) < 0.6 && std::abs(v - barY) < 0.5 * g.thickness ? g.frame : value;
}

void gaussianBlur(std::vector<float>& image, int32_t n, double sigma) {
    const int32_t radius = static_cast<int32_t>(std::ceil(2.5 * sigma));
    std::vector<double> kernel(2 * radius + 1);
    double total = 0;
    for (int32_t i = -radius; i <= radius; ++i)
        total += kernel[i + radius] = std::exp(-0.5 * i * i / (sigma * sigma));
    for (auto& k : kernel)
        k /= total;
    std::vector<float> temp(image.size());
    for (int pass = 0; pass < 2; ++pass) {
        for (int32_t r = 0; r < n; ++r)
            for (int32_t c = 0; c < n; ++c) {
                double v = 0;
                for (int32_t i = -radius; i <= radius; ++i) {
                    const int32_t rr = pass ? std::clamp(r + i, 0, n - 1) : r;
                    const int32_t cc = pass ? c : std::clamp(c + i, 0, n - 1);
                    v += kernel[i + radius] * image[rr * n + cc];
                }
                temp[r * n + c] = static_cast<float>(v);
            }
        image.swap(temp);
    }
}
}  // namespace

PositiveWindow renderPositive(const FaceCrop& crop, uint64_t key, const AugmentOptions& options) {
    Rng rng(key);
    const double logMin = std::log(options.minWindow), logMax = std::log(options.maxWindow + 1.0);
    const int32_t size = std::clamp(static_cast<int32_t>(std::exp(rng.uniform(logMin, logMax))), options.minWindow,
                                    options.maxWindow);
    const Pose pose = drawPose(rng, options, crop);
    // A stream of its own, so windows without glasses stay as runs without the option drew them.
    Rng glassesRng(streamKey(key, 0x676c61ull));
    const bool withGlasses = options.glassesShare > 0 && glassesRng.uniform() < options.glassesShare;
    const Glasses glasses = drawGlasses(glassesRng);

    // The window centre sits on a pixel corner, as at detection (integer centre, pixels [c - s/2, c + s/2)).
    const int32_t n = size + 4 + (size & 1), centre = n / 2;  // even, so mirroring keeps the centre
    const double cropPerPixel = crop.boxSide * pose.scale / size;
    const int32_t sub = std::clamp(static_cast<int32_t>(std::ceil(cropPerPixel)), 1, 4);  // area-average when shrinking
    std::vector<float> image(static_cast<size_t>(n) * n);
    for (int32_t r = 0; r < n; ++r)
        for (int32_t c = 0; c < n; ++c) {
            double acc = 0;
            for (int32_t i = 0; i < sub; ++i)
                for (int32_t j = 0; j < sub; ++j) {
                    const double py = r + (i + 0.5) / sub, px = c + (j + 0.5) / sub;
                    double x, y;
                    toCrop(crop, pose, (px - centre) / size, (py - centre) / size, x, y);
                    const float value = bilinear(crop, x - 0.5, y - 0.5);
                    acc += withGlasses ? throughGlasses(glasses, (x - crop.boxCentreX) / crop.boxSide,
                                                        (y - crop.boxCentreY) / crop.boxSide, value)
                                       : value;
                }
            image[r * n + (pose.mirror ? n - 1 - c : c)] = static_cast<float>(acc / (sub * sub));
        }

    if (options.photometric) {
        if (rng.uniform() < 0.35)
            gaussianBlur(image, n, rng.uniform(0.4, 1.2));
        const double gamma = std::exp(rng.uniform(-0.4, 0.4));
        double contrast = rng.uniform(0.6, 1.25), brightness = rng.uniform(-35, 35);
        // Drawn only when asked for, so runs without it keep their windows.
        if (options.lowContrastShare > 0 && rng.uniform() < options.lowContrastShare) {
            contrast = std::exp(rng.uniform(std::log(0.12), std::log(0.5)));
            brightness = rng.uniform(-90, 50);
        }
        const double noise = rng.uniform() < 0.4 ? rng.uniform(1.0, 6.0) : 0.0;
        for (auto& v : image) {
            double g = 255.0 * std::pow(std::clamp(v / 255.0, 0.0, 1.0), gamma);
            g = (g - 128.0) * contrast + 128.0 + brightness;
            if (noise > 0)
                g += noise * rng.normal();
            v = static_cast<float>(g);
        }
    }
    PositiveWindow out;
    out.patch.rows = out.patch.cols = n;
    out.patch.pixels.resize(image.size());
    for (size_t i = 0; i < image.size(); ++i)
        out.patch.pixels[i] = static_cast<uint8_t>(std::clamp(std::lround(image[i]), 0L, 255L));
    out.row = out.col = centre;
    out.size = size;
    return out;
}
