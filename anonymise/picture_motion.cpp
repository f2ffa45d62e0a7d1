#include "anonymise/picture_motion.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <vector>

#include "detect/detect_frame.h"

namespace {

using Complex = std::complex<float>;
constexpr int32_t W = motionThumbnailWidth, H = motionThumbnailHeight;
static_assert((W & (W - 1)) == 0 && (H & (H - 1)) == 0, "the transform needs powers of two");

// Each frequency's weight is its power over power plus this share of the mean power: noise and the
// frequencies a motion blur wiped out count little, the rest count alike (a gain change cancels).
constexpr float whitening = 0.05f;
// A move is believed when its peak stands this many times the surface's spread above zero. Unrelated
// frames (a cut) reach about 35; a whip pan blurred over 100 px still gives 60, a steady pan 150 or more.
constexpr float peakSpreads = 45.0f;

// In-place radix-2 transform of n values `stride` apart; `inverse` without the 1/n.
void transform(Complex* data, int32_t n, int32_t stride, bool inverse) {
    for (int32_t i = 1, j = 0; i < n; ++i) {
        int32_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(data[i * stride], data[j * stride]);
    }
    for (int32_t length = 2; length <= n; length <<= 1) {
        const float angle = (inverse ? 2.0f : -2.0f) * 3.14159265358979f / static_cast<float>(length);
        const Complex step(std::cos(angle), std::sin(angle));
        for (int32_t start = 0; start < n; start += length) {
            Complex w(1.0f, 0.0f);
            for (int32_t k = 0; k < length / 2; ++k) {
                Complex& a = data[(start + k) * stride];
                Complex& b = data[(start + k + length / 2) * stride];
                const Complex t = b * w;
                b = a - t;
                a += t;
                w *= step;
            }
        }
    }
}

void transform2d(std::vector<Complex>& grid, bool inverse) {
    for (int32_t y = 0; y < H; ++y)
        transform(grid.data() + y * W, W, 1, inverse);
    for (int32_t x = 0; x < W; ++x)
        transform(grid.data() + x, H, W, inverse);
}

// The thumbnail less its mean, tapered to zero at its edges so that they do not correlate.
std::vector<Complex> spectrum(const MotionThumbnail& t) {
    auto hann = [](int32_t i, int32_t n) { return 0.5f - 0.5f * std::cos(2.0f * 3.14159265f * (i + 0.5f) / n); };
    static const auto across = [&] {
        std::array<float, W> values{};
        for (int32_t i = 0; i < W; ++i)
            values[i] = hann(i, W);
        return values;
    }();
    float mean = 0.0f;
    for (uint8_t v : t.grey)
        mean += v;
    mean /= static_cast<float>(t.grey.size());
    std::vector<Complex> grid(t.grey.size());
    for (int32_t y = 0; y < H; ++y) {
        const float wy = hann(y, H);
        for (int32_t x = 0; x < W; ++x)
            grid[y * W + x] = Complex((t.grey[y * W + x] - mean) * across[x] * wy, 0.0f);
    }
    transform2d(grid, false);
    return grid;
}

// The peak's offset from its cell, from a parabola through it and its two neighbours.
float refine(float left, float centre, float right) {
    const float curve = left - 2.0f * centre + right;
    return curve < 0.0f ? std::clamp(0.5f * (left - right) / curve, -0.5f, 0.5f) : 0.0f;
}

}  // namespace

MotionThumbnail motionThumbnail(const uint8_t* rgba, int32_t width, int32_t height) {
    MotionThumbnail t;
    if (rgba == nullptr || width <= 0 || height <= 0)
        return t;
    t.width = width;
    t.height = height;
    std::vector<float> sums(static_cast<size_t>(W) * H, 0.0f), counts(sums.size(), 0.0f);
    std::vector<uint8_t> grey(static_cast<size_t>(width));
    // Every second row and column is plenty for means over several pixels.
    const int32_t step = width >= 2 * W && height >= 2 * H ? 2 : 1;
    for (int32_t y = 0; y < height; y += step) {
        convertRowToGrey(rgba + static_cast<size_t>(y) * width * 4, width, grey.data());
        const size_t row = static_cast<size_t>(static_cast<int64_t>(y) * H / height) * W;
        for (int32_t x = 0; x < width; x += step) {
            const size_t cell = row + static_cast<size_t>(static_cast<int64_t>(x) * W / width);
            sums[cell] += grey[x];
            counts[cell] += 1.0f;
        }
    }
    // A frame smaller than the grid leaves cells empty: they take the cell before them.
    for (size_t i = 0; i < sums.size(); ++i) {
        const float v = counts[i] > 0.0f ? sums[i] / counts[i] : (i > 0 ? t.grey[i - 1] : 0.0f);
        t.grey[i] = static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 255.0f)));
    }
    return t;
}

namespace {

struct Peak {
    bool clear = false;
    float x = 0, y = 0;  // cells, signed
};

// The move from `before` to `after` in cells.
Peak correlate(const MotionThumbnail& before, const MotionThumbnail& after) {
    Peak result;
    std::vector<Complex> a = spectrum(before);
    const std::vector<Complex> b = spectrum(after);
    std::vector<float> sizes(a.size());  // of the cross power, later of the surface
    double power = 0.0;
    for (size_t i = 0; i < a.size(); ++i) {
        a[i] = std::conj(a[i]) * b[i];
        sizes[i] = std::sqrt(std::norm(a[i]));
        power += sizes[i];
    }
    power /= static_cast<double>(a.size());
    if (power < 1e-3)
        return result;  // a flat frame
    const float floor = whitening * static_cast<float>(power);
    for (size_t i = 0; i < a.size(); ++i)
        a[i] /= sizes[i] + floor;
    transform2d(a, true);
    std::vector<float> surface(a.size());
    for (size_t i = 0; i < a.size(); ++i)
        surface[i] = a[i].real() / static_cast<float>(a.size());
    const size_t peak = static_cast<size_t>(std::max_element(surface.begin(), surface.end()) - surface.begin());
    const int32_t px = static_cast<int32_t>(peak % W), py = static_cast<int32_t>(peak / W);
    const float top = surface[peak];
    // The surface's spread, from its median size: one outlying peak barely moves it.
    for (size_t i = 0; i < surface.size(); ++i)
        sizes[i] = std::fabs(surface[i]);
    std::nth_element(sizes.begin(), sizes.begin() + sizes.size() / 2, sizes.end());
    const float spread = 1.4826f * sizes[sizes.size() / 2];
    if (!(top > peakSpreads * spread))
        return result;
    auto at = [&](int32_t x, int32_t y) { return surface[((y + H) % H) * W + (x + W) % W]; };
    result.clear = true;
    result.x = static_cast<float>(px) + refine(at(px - 1, py), top, at(px + 1, py));
    result.y = static_cast<float>(py) + refine(at(px, py - 1), top, at(px, py + 1));
    if (result.x > W / 2)
        result.x -= W;
    if (result.y > H / 2)
        result.y -= H;
    return result;
}

}  // namespace

PictureMotion pictureMotion(const MotionThumbnail& before, const MotionThumbnail& after) {
    PictureMotion motion;
    if (before.width <= 0 || before.width != after.width || before.height != after.height)
        return motion;
    const Peak peak = correlate(before, after);
    if (!peak.clear)
        return motion;
    motion.known = true;
    motion.dx = peak.x * static_cast<float>(before.width) / W;
    motion.dy = peak.y * static_cast<float>(before.height) / H;
    return motion;
}
