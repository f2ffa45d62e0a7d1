#include "anonymise/shot_cuts.h"

#include <algorithm>
#include <cmath>

#include "detect/detect_frame.h"

namespace {

// Signature layout: a coarse grid of mean grey levels (where things are), a histogram of hue and
// saturation (what colours there are) and a histogram of grey levels measured in the frame's own
// standard deviations from its mean (how its tones spread, whatever the exposure).
constexpr int gridColumns = 16, gridRows = 9;
constexpr int gridOffset = 0, gridCells = gridColumns * gridRows;
constexpr int hueBins = 15, saturationBins = 4;
constexpr int colourOffset = gridOffset + gridCells, colourBins = hueBins * saturationBins + 1;  // + grey
constexpr int toneOffset = colourOffset + 64, toneBins = 32;
constexpr float toneReach = 2.5f;  // standard deviations either side of the mean
static_assert(toneOffset + toneBins <= 256, "a signature is at most 256 bytes");

// How far a pan may move the picture between two frames and still be seen as the same shot, in cells.
constexpr int panColumns = 3, panRows = 2;

// A histogram kept as the square roots of its shares, so that two of them give their Bhattacharyya
// coefficient as a plain dot product.
void storeHistogram(const float* counts, int bins, float total, uint8_t* out) {
    for (int i = 0; i < bins; ++i)
        out[i] = static_cast<uint8_t>(std::lround(255.0f * std::sqrt(total > 0.0f ? counts[i] / total : 0.0f)));
}

int colourBin(const uint8_t* p) {
    const int r = p[0], g = p[1], b = p[2];
    const int high = std::max({r, g, b}), low = std::min({r, g, b});
    const float saturation = high > 0 ? static_cast<float>(high - low) / high : 0.0f;
    if (high < 24 || saturation < 0.15f)
        return colourBins - 1;
    const float chroma = static_cast<float>(high - low);
    float hue;  // 0..6
    if (high == r)
        hue = std::fmod((g - b) / chroma + 6.0f, 6.0f);
    else if (high == g)
        hue = (b - r) / chroma + 2.0f;
    else
        hue = (r - g) / chroma + 4.0f;
    const int h = std::min(hueBins - 1, static_cast<int>(hue / 6.0f * hueBins));
    const int s = std::min(saturationBins - 1, static_cast<int>((saturation - 0.15f) / 0.85f * saturationBins));
    return h * saturationBins + s;
}

float hellinger(const uint8_t* a, const uint8_t* b, int bins) {
    float coefficient = 0.0f;
    for (int i = 0; i < bins; ++i)
        coefficient += static_cast<float>(a[i]) * static_cast<float>(b[i]);
    coefficient /= 255.0f * 255.0f;
    return std::sqrt(std::max(0.0f, 1.0f - std::min(1.0f, coefficient)));
}

// The grid's cells as standard deviations from its mean, so that exposure changes cancel out.
void normalisedGrid(const uint8_t* grid, float* z) {
    float mean = 0.0f;
    for (int i = 0; i < gridCells; ++i)
        mean += grid[i];
    mean /= gridCells;
    float variance = 0.0f;
    for (int i = 0; i < gridCells; ++i)
        variance += (grid[i] - mean) * (grid[i] - mean);
    // A nearly flat frame (black, a wall) keeps its small differences small.
    const float deviation = std::max(4.0f, std::sqrt(variance / gridCells));
    for (int i = 0; i < gridCells; ++i)
        z[i] = (grid[i] - mean) / deviation;
}

// How differently two frames lay out their grey levels, allowing for a pan of a few cells: about 0
// for the same picture, about 1 for unrelated ones.
float layoutDistance(const FrameSignature& a, const FrameSignature& b) {
    float za[gridCells], zb[gridCells];
    normalisedGrid(a.bytes.data() + gridOffset, za);
    normalisedGrid(b.bytes.data() + gridOffset, zb);
    float best = 1e9f;
    for (int dy = -panRows; dy <= panRows; ++dy)
        for (int dx = -panColumns; dx <= panColumns; ++dx) {
            float sum = 0.0f;
            int cells = 0;
            for (int y = std::max(0, -dy); y < std::min(gridRows, gridRows - dy); ++y)
                for (int x = std::max(0, -dx); x < std::min(gridColumns, gridColumns - dx); ++x) {
                    sum += std::fabs(za[y * gridColumns + x] - zb[(y + dy) * gridColumns + x + dx]);
                    ++cells;
                }
            // A shift must explain the difference clearly to be preferred to none.
            best = std::min(best, sum / cells + 0.03f * static_cast<float>(std::abs(dx) + std::abs(dy)));
        }
    // Two unrelated normalised grids differ by about 2 / sqrt(pi) per cell.
    return best / 1.128f;
}

}  // namespace

FrameSignature frameSignature(const uint8_t* rgba, int32_t width, int32_t height) {
    FrameSignature signature;
    if (rgba == nullptr || width <= 0 || height <= 0)
        return signature;
    // Every second pixel of every second row is plenty for shares of a frame.
    const int32_t step = width >= 64 && height >= 64 ? 2 : 1;
    float gridSum[gridCells] = {}, gridCount[gridCells] = {}, colour[colourBins] = {};
    std::vector<uint8_t> grey(static_cast<size_t>(width));
    std::vector<uint8_t> samples;
    samples.reserve(static_cast<size_t>(width / step + 1) * (height / step + 1));
    for (int32_t y = 0; y < height; y += step) {
        const uint8_t* row = rgba + static_cast<size_t>(y) * width * 4;
        convertRowToGrey(row, width, grey.data());
        const int cy = static_cast<int>(static_cast<int64_t>(y) * gridRows / height);
        for (int32_t x = 0; x < width; x += step) {
            const int cell = cy * gridColumns + static_cast<int>(static_cast<int64_t>(x) * gridColumns / width);
            gridSum[cell] += grey[x];
            gridCount[cell] += 1.0f;
            colour[colourBin(row + 4 * x)] += 1.0f;
            samples.push_back(grey[x]);
        }
    }
    for (int i = 0; i < gridCells; ++i)
        signature.bytes[gridOffset + i] =
            static_cast<uint8_t>(gridCount[i] > 0.0f ? std::lround(gridSum[i] / gridCount[i]) : 0);
    storeHistogram(colour, colourBins, static_cast<float>(samples.size()), signature.bytes.data() + colourOffset);

    double sum = 0.0, squares = 0.0;
    for (uint8_t v : samples) {
        sum += v;
        squares += static_cast<double>(v) * v;
    }
    const double mean = sum / samples.size();
    const double deviation = std::max(2.0, std::sqrt(std::max(0.0, squares / samples.size() - mean * mean)));
    float tones[toneBins] = {};
    for (uint8_t v : samples) {
        const double z = (v - mean) / deviation;
        const int bin = static_cast<int>((z + toneReach) / (2.0 * toneReach) * toneBins);
        tones[std::clamp(bin, 0, toneBins - 1)] += 1.0f;
    }
    storeHistogram(tones, toneBins, static_cast<float>(samples.size()), signature.bytes.data() + toneOffset);
    return signature;
}

float signatureDistance(const FrameSignature& a, const FrameSignature& b) {
    return 0.6f * layoutDistance(a, b) +
           0.2f * hellinger(a.bytes.data() + colourOffset, b.bytes.data() + colourOffset, colourBins) +
           0.2f * hellinger(a.bytes.data() + toneOffset, b.bytes.data() + toneOffset, toneBins);
}

std::vector<bool> findCuts(const std::vector<FrameSignature>& signatures) {
    const int32_t n = static_cast<int32_t>(signatures.size());
    std::vector<bool> cutBefore(signatures.size(), false);
    if (n < 2)
        return cutBefore;
    std::vector<float> step(signatures.size(), 0.0f);  // step[j]: frame j - 1 to frame j
    for (int32_t j = 1; j < n; ++j)
        step[j] = signatureDistance(signatures[j - 1], signatures[j]);
    for (int32_t j = 1; j < n; ++j) {
        if (step[j] < cutDistance)
            continue;
        // A flash or a passing object lasts a frame or two: the picture before it comes back after it.
        float across = step[j];
        for (int32_t a = std::max(0, j - crossBack); a < j && across >= cutDistance; ++a)
            for (int32_t b = j; b < std::min(n, j + crossAhead) && across >= cutDistance; ++b)
                across = std::min(across, signatureDistance(signatures[a], signatures[b]));
        if (across < cutDistance)
            continue;
        // In a shaking or fast-moving shot every step is large: a cut stands out from its neighbours.
        std::vector<float> around;
        for (int32_t k = std::max(1, j - baselineReach); k < std::min(n, j + baselineReach + 1); ++k)
            if (k != j)
                around.push_back(step[k]);
        float baseline = 0.0f;
        if (!around.empty()) {
            std::nth_element(around.begin(), around.begin() + around.size() / 2, around.end());
            baseline = around[around.size() / 2];
        }
        cutBefore[j] = step[j] > baselineFactor * baseline;
    }
    return cutBefore;
}
