#include "anonymise/picture_motion.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

extern "C" {
#include <libavutil/mem.h>
#include <libavutil/tx.h>
}

#include "detect/detect_frame.h"

namespace {

constexpr int32_t W = motionThumbnailWidth, H = motionThumbnailHeight;
constexpr size_t cells = static_cast<size_t>(W) * H;

// Each frequency's weight is its power over power plus this share of the mean power: noise and the
// frequencies a motion blur wiped out count little, the rest count alike (a gain change cancels).
constexpr float whitening = 0.05f;
// A move is believed when its peak stands this many times the surface's spread above zero. Unrelated
// frames (a cut) reach about 35; a whip pan blurred over 100 px still gives 60, a steady pan 150 or more.
constexpr float peakSpreads = 45.0f;

struct TransformDeleter {
    void operator()(AVTXContext* context) const { av_tx_uninit(&context); }
};
struct SamplesDeleter {
    void operator()(AVComplexFloat* samples) const { av_free(samples); }
};
using Samples = std::unique_ptr<AVComplexFloat[], SamplesDeleter>;

// libavutil's complex transform of one length and direction; the inverse leaves out the 1/n.
struct Transform {
    std::unique_ptr<AVTXContext, TransformDeleter> context;
    av_tx_fn run = nullptr;

    void operator()(AVComplexFloat* out, AVComplexFloat* in) {
        run(context.get(), out, in, sizeof(AVComplexFloat));
    }
};

Transform transform(int32_t length, bool inverse) {
    AVTXContext* context = nullptr;
    Transform t;
    const float scale = 1.0f;
    if (av_tx_init(&context, &t.run, AV_TX_FLOAT_FFT, inverse ? 1 : 0, length, &scale, 0) == 0)
        t.context.reset(context);
    return t;
}

// A thumbnail's worth of samples, aligned as the transforms want them.
Samples grid() { return Samples(static_cast<AVComplexFloat*>(av_malloc(cells * sizeof(AVComplexFloat)))); }

// What one thread needs to correlate two thumbnails: the transforms along rows and columns both ways,
// and grids for the two spectra and a transform's output. A transform context keeps scratch of its
// own, so threads cannot share one: each makes its own when it first measures a move.
struct Correlator {
    Transform rows = transform(W, false), columns = transform(H, false);
    Transform rowsBack = transform(W, true), columnsBack = transform(H, true);
    Samples before = grid(), after = grid(), scratch = grid();

    bool ready() const {
        return rows.context && columns.context && rowsBack.context && columnsBack.context && before && after &&
               scratch;
    }
};

// rows x columns values, row after row, written column after column into `out`.
void transpose(AVComplexFloat* out, const AVComplexFloat* in, int32_t rows, int32_t columns) {
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < columns; ++c)
            out[static_cast<size_t>(c) * rows + r] = in[static_cast<size_t>(r) * columns + c];
}

// A 2-D transform of `grid` (lines of `length` values) in two passes: every line through `first`,
// then every column through `second`. The result is left in `grid` with its columns as lines, which
// the next call with the two sides swapped undoes.
void transform2d(AVComplexFloat* grid, Correlator& c, Transform& first, int32_t lines, int32_t length,
                 Transform& second) {
    AVComplexFloat* scratch = c.scratch.get();
    for (int32_t i = 0; i < lines; ++i)
        first(scratch + i * length, grid + i * length);
    transpose(grid, scratch, lines, length);
    for (int32_t i = 0; i < length; ++i)
        second(scratch + i * lines, grid + i * lines);
    std::copy(scratch, scratch + cells, grid);
}

// The spectrum of the H x W grid, in W x H order: both spectra share it, and inverse2d takes it back.
void forward2d(AVComplexFloat* grid, Correlator& c) { transform2d(grid, c, c.rows, H, W, c.columns); }

// The inverse of forward2d (without the 1/n), back in H x W order.
void inverse2d(AVComplexFloat* grid, Correlator& c) { transform2d(grid, c, c.columnsBack, W, H, c.rowsBack); }

// The thumbnail less its mean, tapered to zero at its edges so that they do not correlate, into
// `grid`, and its spectrum there.
void spectrum(const MotionThumbnail& t, AVComplexFloat* grid, Correlator& c) {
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
    for (int32_t y = 0; y < H; ++y) {
        const float wy = hann(y, H);
        for (int32_t x = 0; x < W; ++x)
            grid[y * W + x] = AVComplexFloat{(t.grey[y * W + x] - mean) * across[x] * wy, 0.0f};
    }
    forward2d(grid, c);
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
    thread_local Correlator correlator;
    if (!correlator.ready())
        return result;  // out of memory: no move is known, as when none stands out
    AVComplexFloat* a = correlator.before.get();
    AVComplexFloat* b = correlator.after.get();
    spectrum(before, a, correlator);
    spectrum(after, b, correlator);
    std::vector<float> sizes(cells);  // of the cross power, later of the surface
    double power = 0.0;
    for (size_t i = 0; i < cells; ++i) {
        // conj(a) b
        const AVComplexFloat cross{a[i].re * b[i].re + a[i].im * b[i].im, a[i].re * b[i].im - a[i].im * b[i].re};
        a[i] = cross;
        sizes[i] = std::sqrt(cross.re * cross.re + cross.im * cross.im);
        power += sizes[i];
    }
    power /= static_cast<double>(cells);
    if (power < 1e-3)
        return result;  // a flat frame
    const float floor = whitening * static_cast<float>(power);
    for (size_t i = 0; i < cells; ++i) {
        const float weight = sizes[i] + floor;
        a[i] = AVComplexFloat{a[i].re / weight, a[i].im / weight};
    }
    inverse2d(a, correlator);
    std::vector<float> surface(cells);
    for (size_t i = 0; i < cells; ++i)
        surface[i] = a[i].re / static_cast<float>(cells);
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
