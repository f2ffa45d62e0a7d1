/*
 * Scales grey pictures to a given width by mapping each target pixel centre back into the source.
 * resizeToWidth takes one bilinear sample per pixel when enlarging and averages a grid of
 * bilinearSample calls when shrinking. Both paths share the same coordinates, clamping and
 * rounding, so a change to one must be made in the other.
 */
#include "picture_resize.h"

#include <algorithm>
#include <cmath>
#include <vector>

float bilinearSample(const uint8_t* p, int32_t rows, int32_t cols, double x, double y) {
    // Positions outside the picture repeat its edge pixels. At the last column x1 falls back to
    // x0, so nothing is read past the row; the picture needs at least one pixel.
    x = std::clamp(x, 0.0, cols - 1.0);
    y = std::clamp(y, 0.0, rows - 1.0);
    const int32_t x0 = static_cast<int32_t>(x), y0 = static_cast<int32_t>(y);
    const int32_t x1 = std::min(x0 + 1, cols - 1), y1 = std::min(y0 + 1, rows - 1);
    const double fx = x - x0, fy = y - y0;
    return static_cast<float>((p[y0 * cols + x0] * (1 - fx) + p[y0 * cols + x1] * fx) * (1 - fy) +
                              (p[y1 * cols + x0] * (1 - fx) + p[y1 * cols + x1] * fx) * fy);
}

GreyImage resizeToWidth(const GreyImage& src, int32_t width, bool mirror) {
    GreyImage out;
    out.cols = width;
    out.rows = std::max(1, static_cast<int32_t>(std::lround(src.rows * static_cast<double>(width) / src.cols)));
    out.pixels.resize(static_cast<size_t>(out.rows) * out.cols);
    // Source pixels per target pixel, used for both axes. It also sets the grid: k = 2.5 gives 3 x
    // 3 samples, while k up to 1 gives a single one.
    const double k = static_cast<double>(src.cols) / width;
    const int32_t sub = std::max(1, static_cast<int32_t>(std::ceil(k)));
    if (sub == 1) {
        // Enlarging: one bilinear sample per pixel, with the column weights worked out once. The
        // arithmetic is bilinearSample's, so the result is the same.
        std::vector<int32_t> x0(width), x1(width);
        std::vector<double> fx(width);
        for (int32_t c = 0; c < width; ++c) {
            // The half-pixel shifts align centres rather than corners. At k = 0.5, column 0 maps
            // to -0.25 and is clamped to 0, and column 1 maps to 0.25. At k = 1 each pixel maps
            // onto itself.
            const double x = std::clamp((c + 0.5) * k - 0.5, 0.0, src.cols - 1.0);
            x0[c] = static_cast<int32_t>(x);
            x1[c] = std::min(x0[c] + 1, src.cols - 1);
            fx[c] = x - x0[c];
        }
        for (int32_t r = 0; r < out.rows; ++r) {
            const double y = std::clamp((r + 0.5) * k - 0.5, 0.0, src.rows - 1.0);
            const int32_t y0 = static_cast<int32_t>(y), y1 = std::min(y0 + 1, src.rows - 1);
            const double fy = y - y0;
            const uint8_t* row0 = src.pixels.data() + static_cast<size_t>(y0) * src.cols;
            const uint8_t* row1 = src.pixels.data() + static_cast<size_t>(y1) * src.cols;
            uint8_t* target = out.pixels.data() + static_cast<size_t>(r) * out.cols;
            for (int32_t c = 0; c < width; ++c) {
                const double v = (row0[x0[c]] * (1 - fx[c]) + row0[x1[c]] * fx[c]) * (1 - fy) +
                                 (row1[x0[c]] * (1 - fx[c]) + row1[x1[c]] * fx[c]) * fy;
                // The cast to float copies bilinearSample's return type; without it a value just
                // under a half could round the other way.
                target[mirror ? out.cols - 1 - c : c] = static_cast<uint8_t>(std::lround(static_cast<float>(v)));
            }
        }
        return out;
    }
    for (int32_t r = 0; r < out.rows; ++r)
        for (int32_t c = 0; c < out.cols; ++c) {
            // Samples are spread evenly over the target pixel's area. At k = 2, column 0 samples
            // source columns 0 and 1 and so averages them exactly.
            double acc = 0;
            for (int32_t i = 0; i < sub; ++i)
                for (int32_t j = 0; j < sub; ++j)
                    acc += bilinearSample(src.pixels.data(), src.rows, src.cols, (c + (j + 0.5) / sub) * k - 0.5,
                                    (r + (i + 0.5) / sub) * k - 0.5);
            out.pixels[static_cast<size_t>(r) * out.cols + (mirror ? out.cols - 1 - c : c)] =
                static_cast<uint8_t>(std::lround(acc / (sub * sub)));
        }
    return out;
}

