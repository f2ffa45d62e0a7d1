/*
 * Searches a pool of pictures for windows that the cascade still accepts and returns them as small
 * cut-outs. A variant number encodes picture, orientation, gamma and size: kindOf decodes it,
 * makeVariant renders the pixels and variantFaces moves the labelled faces by the same mapping, so
 * those two must change together. mineNegatives shuffles the variant numbers and runs mineVariant
 * on them in parallel batches; that walks the scanScales grid, skips windows near labelled faces
 * and cuts out accepted ones. cutWindows rebuilds the same cut-outs from stored references. Random
 * streams are keyed by seed and variant, so results do not depend on the thread count.
 */
#include "negative_mining.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>

#include "detect/face_cascade.h"
#include "parallel.h"
#include "picture_resize.h"
#include "random.h"

namespace {
struct VariantKind {
    bool mirror;
    int32_t turns;
    float gamma;
    bool framed;  // scaled to the frame width
};

// Reads the variant number as mixed-radix digits. With 3 gammas and a frame width there are 48
// variants per picture, so variant 77 is picture 1, kind 29: mirrored (29 & 1), 2 turns (14 & 3),
// gammas[0] (29 / 8 = 3, 3 % 3 = 0) and framed (29 / 24 = 1). The gamma list must not be empty, or
// the divisions here are by zero.
VariantKind kindOf(const NegativePool& pool, int64_t variant) {
    const int32_t kind = static_cast<int32_t>(variant % pool.variantsPerImage());
    const int32_t gammas = static_cast<int32_t>(pool.gammas.size());
    return {(kind & 1) != 0, (kind >> 1) & 3, pool.gammas[(kind / 8) % gammas], kind / (8 * gammas) == 1};
}

// Size of the picture a variant is turned from: the source, or the source scaled to the frame width.
void sourceSize(const NegativePool& pool, const GreyImage& src, bool framed, int32_t& rows, int32_t& cols) {
    rows = src.rows;
    cols = src.cols;
    if (framed) {
        cols = pool.frameWidth;
        // Must round exactly as resizeToWidth does, or faces and window counts would refer to a
        // picture of another height. A 300 x 400 source at frame width 320 gives 240 rows.
        rows = std::max(1, static_cast<int32_t>(std::lround(src.rows * static_cast<double>(pool.frameWidth) / src.cols)));
    }
}
}  // namespace

GreyImage makeVariant(const NegativePool& pool, int64_t variant) {
    const GreyImage& original = pool.images[variant / pool.variantsPerImage()];
    const VariantKind kind = kindOf(pool, variant);
    const GreyImage framed = kind.framed ? resizeToWidth(original, pool.frameWidth, false) : GreyImage{};
    // Binds to the local scaled copy or straight to the pool's picture, so an unscaled variant
    // needs no copy of its source.
    const GreyImage& src = kind.framed ? framed : original;
    const bool mirror = kind.mirror;
    const int32_t turns = kind.turns;
    // Gamma is applied through a table, one pow per grey level instead of one per pixel. Levels 0
    // and 255 stay put for a positive gamma; level 128 becomes 169 at gamma 0.6 and 79 at 1.7.
    uint8_t lut[256];
    for (int v = 0; v < 256; ++v)
        lut[v] = static_cast<uint8_t>(std::lround(255.0 * std::pow(v / 255.0, kind.gamma)));

    GreyImage out;
    const bool swap = turns & 1;
    out.rows = swap ? src.cols : src.rows;
    out.cols = swap ? src.rows : src.cols;
    out.pixels.resize(static_cast<size_t>(out.rows) * out.cols);
    for (int32_t r = 0; r < out.rows; ++r)
        for (int32_t c = 0; c < out.cols; ++c) {
            // The loop runs over output pixels and looks up their source. Mirroring acts on the
            // output column, so it happens after the turn; variantFaces keeps the same order.
            int32_t cc = mirror ? out.cols - 1 - c : c;
            int32_t sr, sc;
            // Turns are clockwise: with one turn, output (0, 0) reads the source's bottom-left
            // pixel, and with three it reads the top-right one.
            switch (turns) {
                case 0: sr = r; sc = cc; break;
                case 1: sr = src.rows - 1 - cc; sc = r; break;
                case 2: sr = src.rows - 1 - r; sc = src.cols - 1 - cc; break;
                default: sr = cc; sc = src.cols - 1 - r; break;
            }
            out.pixels[static_cast<size_t>(r) * out.cols + c] = lut[src.pixels[static_cast<size_t>(sr) * src.cols + sc]];
        }
    return out;
}

std::vector<SquareBox> variantFaces(const NegativePool& pool, int64_t variant) {
    const size_t image = static_cast<size_t>(variant / pool.variantsPerImage());
    std::vector<SquareBox> out;
    // The face list may be shorter than the picture list; a picture past its end has no labelled
    // faces.
    if (image >= pool.faces.size())
        return out;
    const GreyImage& original = pool.images[image];
    const VariantKind kind = kindOf(pool, variant);
    int32_t rows, cols;
    sourceSize(pool, original, kind.framed, rows, cols);
    // Rows are rounded when scaling, so the two factors can differ slightly and each axis needs
    // its own.
    const float ky = static_cast<float>(rows) / original.rows, kx = static_cast<float>(cols) / original.cols;
    const float R = static_cast<float>(rows), C = static_cast<float>(cols);
    const float outCols = (kind.turns & 1) ? R : C;
    for (const SquareBox& f : pool.faces[image]) {
        // Edge coordinates follow the same mapping as makeVariant's pixels.
        const float y = f.cy * ky, x = f.cx * kx;
        float r, cc;
        // Inverse of makeVariant's lookup, from source to output. These are continuous positions,
        // so the far edge is R or C and not R - 1 or C - 1. In a 240 x 320 source, a face at row
        // 60, column 100 lands after one turn at row 100, column 240 - 60 = 180, and mirrored at
        // column 60.
        switch (kind.turns) {
            case 0: r = y; cc = x; break;
            case 1: r = x; cc = R - y; break;
            case 2: r = R - y; cc = C - x; break;
            default: r = C - x; cc = y; break;
        }
        // The larger factor sizes the square, so rounding never makes the excluded area smaller.
        out.push_back(SquareBox{kind.mirror ? outCols - cc : cc, r, f.side * std::max(kx, ky)});
    }
    return out;
}

bool nearLabelledFace(const std::vector<SquareBox>& faces, int32_t row, int32_t col, int32_t size) {
    for (const SquareBox& f : faces) {
        // Two squares overlap when their centres are closer than half the sum of their sides on
        // both axes. A window of 40 at a face of 40 has a reach of 0.5 * (40 + 60) = 50; from size
        // 120 on it no longer counts as near.
        const float reach = 0.5f * (static_cast<float>(size) + 1.5f * f.side);
        if (static_cast<float>(size) < 3.0f * f.side && std::abs(static_cast<float>(col) - f.cx) < reach &&
            std::abs(static_cast<float>(row) - f.cy) < reach)
            return true;
    }
    return false;
}

std::vector<ScanScale> scanScales(int32_t rows, int32_t cols, const ScanSettings& scan) {
    std::vector<ScanScale> scales;
    const float maxSize = static_cast<float>(std::min(rows, cols));
    // Sizes grow geometrically, so minSize must be above 0 and scaleFactor above 1 for the loop to
    // end.
    for (float s = scan.minSize; s <= maxSize; s *= scan.scaleFactor) {
        ScanScale scale{s, {}, {}};
        const float half = s * 0.5f;
        // A step below one pixel would yield centres that truncate to the same integer position.
        const float step = std::max(scan.strideFactor * s, 1.0f);
        // Windows stay one pixel clear of the border. With 20 rows and size 14, centres run from 8
        // to 12 in steps of 1.4: 8, 9.4 and 10.8.
        const float first = half + 1.0f;
        const float lastRow = static_cast<float>(rows) - half - 1.0f;
        const float lastCol = static_cast<float>(cols) - half - 1.0f;
        for (float r = first; r <= lastRow; r += step)
            scale.rows.push_back(r);
        for (float c = first; c <= lastCol; c += step)
            scale.cols.push_back(c);
        // A size that fits the shorter side but leaves no room for the border has no centres and
        // is dropped, so kept scales have at least one window.
        if (!scale.rows.empty() && !scale.cols.empty())
            scales.push_back(std::move(scale));
    }
    return scales;
}

int64_t windowCount(const std::vector<ScanScale>& scales) {
    int64_t n = 0;
    for (const auto& s : scales)
        n += static_cast<int64_t>(s.rows.size()) * static_cast<int64_t>(s.cols.size());
    return n;
}

NegativeWindow cutWindow(const GreyImage& variant, const WindowRef& ref) {
    // The offset is chosen so every sample address in the crop is non-negative: then the detector's
    // truncating division shifts exactly with the crop origin.
    const int32_t reach = (ref.size + 1) / 2;
    // Clipping at the picture's edge moves the crop origin to 0, where the centre keeps its
    // full-picture coordinate. Elsewhere the centre sits at `reach`: size 15 at row 100 gives top
    // 92 and crop row 8, and the lowest address, 256 * 8 - 128 * 15 = 128, is still non-negative.
    const int32_t top = std::max(0, ref.row - reach), left = std::max(0, ref.col - reach);
    const int32_t bottom = std::min(variant.rows, ref.row + reach + 2);
    const int32_t right = std::min(variant.cols, ref.col + reach + 2);
    NegativeWindow w;
    w.ref = ref;
    w.row = ref.row - top;
    w.col = ref.col - left;
    w.crop.rows = bottom - top;
    w.crop.cols = right - left;
    w.crop.pixels.resize(static_cast<size_t>(w.crop.rows) * w.crop.cols);
    for (int32_t r = 0; r < w.crop.rows; ++r)
        std::copy_n(variant.pixels.data() + static_cast<size_t>(top + r) * variant.cols + left, w.crop.cols,
                    w.crop.pixels.data() + static_cast<size_t>(r) * w.crop.cols);
    return w;
}

namespace {
struct VariantHaul {
    std::vector<NegativeWindow> windows;
    int64_t evaluated = 0;
};

VariantHaul mineVariant(const NegativePool& pool, int64_t variant, const FaceCascade* cascade, double fraction,
                        uint64_t seed, const ScanSettings& scan) {
    VariantHaul haul;
    // The stream belongs to this variant alone, so the draws are the same whichever thread runs it
    // and in whatever order.
    Rng rng(streamKey(seed, static_cast<uint64_t>(variant)));
    // At low rates, visit a random subset of variants more densely: making a variant costs far more
    // than trying one window in it.
    const double visit = std::clamp(fraction / 0.1, 0.003, 1.0);
    if (rng.uniform() >= visit)
        return haul;
    fraction = std::min(1.0, fraction / visit);
    const GreyImage image = makeVariant(pool, variant);
    const std::vector<SquareBox> faces = variantFaces(pool, variant);
    const auto scales = scanScales(image.rows, image.cols, scan);
    auto tryWindow = [&](const ScanScale& scale, size_t ri, size_t ci) {
        // Grid positions and size are floats; truncating them here gives the integers that are
        // both evaluated and stored, so cutWindows can reproduce the window from the reference
        // alone.
        const WindowRef ref{variant, static_cast<int32_t>(scale.rows[ri]), static_cast<int32_t>(scale.cols[ci]),
                            static_cast<int32_t>(scale.size)};
        if (!faces.empty() && nearLabelledFace(faces, ref.row, ref.col, ref.size))
            return;
        float score = 0;
        // Counted after the face check, so windows skipped near a face do not enter the acceptance
        // rate.
        ++haul.evaluated;
        if (evaluateWindow(cascade, &score, ref.row, ref.col, ref.size, image.pixels.data(), image.rows, image.cols,
                           image.cols) > 0)
            haul.windows.push_back(cutWindow(image, ref));
    };
    // At high rates each grid position gets its own coin toss, so no window is tried twice. The
    // sparse path below draws with replacement and may repeat one.
    if (fraction >= 0.25) {
        for (const auto& scale : scales)
            for (size_t ri = 0; ri < scale.rows.size(); ++ri)
                for (size_t ci = 0; ci < scale.cols.size(); ++ci)
                    if (fraction >= 1.0 || rng.uniform() < fraction)
                        tryWindow(scale, ri, ci);
        return haul;
    }
    // Sparse sampling: draw the expected number of windows uniformly over all positions and sizes.
    const int64_t total = windowCount(scales);
    // Adding a uniform draw before the floor rounds at random while keeping the mean exact: 123.4
    // expected windows become 124 in 40% of cases and 123 otherwise. With no windows the result is
    // 0 draws.
    const int64_t draws = static_cast<int64_t>(std::floor(fraction * total + rng.uniform()));
    for (int64_t d = 0; d < draws; ++d) {
        int64_t index = static_cast<int64_t>(rng.uniform() * total);
        // Turns the flat index into scale, row and column. With scales of 100 and 60 windows,
        // index 130 is number 30 of the second; if that has 10 columns, it is row 3, column 0.
        for (const auto& scale : scales) {
            const int64_t n = static_cast<int64_t>(scale.rows.size() * scale.cols.size());
            if (index < n) {
                tryWindow(scale, index / scale.cols.size(), index % scale.cols.size());
                break;
            }
            index -= n;
        }
    }
    return haul;
}
}  // namespace

MiningResult mineNegatives(const NegativePool& pool, const FaceCascade* cascade, int64_t quota, double fraction,
                           uint64_t seed, const ScanSettings& scan, int threads) {
    MiningResult result;
    std::vector<int64_t> order(pool.variantCount());
    std::iota(order.begin(), order.end(), 0);
    Rng rng(streamKey(seed, 0x6d696e65ull));
    // Fisher-Yates shuffle: position i swaps with a uniform pick from 0 to i, so no variant is
    // lost or repeated.
    for (int64_t i = static_cast<int64_t>(order.size()) - 1; i > 0; --i)
        std::swap(order[i], order[static_cast<int64_t>(rng.uniform() * (i + 1))]);

    // Batches bound both the hauls held in memory and the work done beyond the quota.
    const int64_t batch = 8 * std::max(1, threads);
    for (int64_t start = 0; start < static_cast<int64_t>(order.size()); start += batch) {
        const int64_t n = std::min<int64_t>(batch, static_cast<int64_t>(order.size()) - start);
        std::vector<VariantHaul> hauls(n);
        parallelFor(n, threads, [&](int64_t i) {
            hauls[i] = mineVariant(pool, order[start + i], cascade, fraction, seed, scan);
        });
        // Hauls are merged in shuffled order, not in order of completion, which keeps the kept
        // windows and both counts independent of `threads`.
        for (auto& haul : hauls) {
            result.evaluated += haul.evaluated;
            // The whole haul is counted before the quota can cut it short, so accepted / evaluated
            // stays a true rate. With 990 of 1000 windows kept, a haul of 25 raises accepted by 25
            // but adds only 10 windows.
            result.accepted += static_cast<int64_t>(haul.windows.size());
            for (auto& w : haul.windows) {
                if (static_cast<int64_t>(result.windows.size()) >= quota)
                    return result;
                result.windows.push_back(std::move(w));
            }
        }
    }
    return result;
}

std::vector<NegativeWindow> cutWindows(const NegativePool& pool, const std::vector<WindowRef>& refs, int threads) {
    // Grouping by variant renders each needed picture once, however many references share it.
    // References only make sense with the same picture order, gammas and frame width they were
    // mined with.
    std::map<int64_t, std::vector<size_t>> byVariant;
    for (size_t i = 0; i < refs.size(); ++i)
        byVariant[refs[i].variant].push_back(i);
    std::vector<std::pair<int64_t, std::vector<size_t>>> groups(byVariant.begin(), byVariant.end());
    std::vector<NegativeWindow> windows(refs.size());
    parallelFor(static_cast<int64_t>(groups.size()), threads, [&](int64_t g) {
        const GreyImage image = makeVariant(pool, groups[g].first);
        // Each index lies in exactly one group, so the threads write separate slots and the output
        // follows the order of `refs`.
        for (size_t i : groups[g].second)
            windows[i] = cutWindow(image, refs[i]);
    });
    return windows;
}

int64_t poolWindowCount(const NegativePool& pool, const ScanSettings& scan) {
    int64_t n = 0;
    for (const auto& image : pool.images)
        for (int32_t framed = 0; framed < pool.sizesPerImage(); ++framed) {
            int32_t rows, cols;
            sourceSize(pool, image, framed == 1, rows, cols);
            // Quarter turns swap the sides; the other orientations keep them.
            const int64_t upright = windowCount(scanScales(rows, cols, scan));
            const int64_t turned = windowCount(scanScales(cols, rows, scan));
            // Mirroring and gamma leave the size unchanged, so each gamma has 4 upright and 4
            // turned variants. Windows near labelled faces are included in this count.
            n += 4 * static_cast<int64_t>(pool.gammas.size()) * (upright + turned);
        }
    return n;
}
