// Small synthetic training data, so training can be tested without the face pack: a face-like pattern
// (bright oval, dark eyes and mouth) in a 96 x 96 crop with its box at [30, 66), and random textures.
#pragma once

#include <cstdint>
#include <vector>

#include "augment.h"
#include "negative_mining.h"
#include "random.h"

// The same key gives the same crop, as all randomness comes from the one generator. Shapes are
// painted in order, so eyes and mouth must come after the oval that would cover them.
inline std::vector<uint8_t> syntheticFaceCrop(uint64_t key) {
    Rng rng(key);
    std::vector<uint8_t> crop(96 * 96);
    const double skin = rng.uniform(120, 220), dark = rng.uniform(10, 80), back = rng.uniform(0, 255);
    for (int r = 0; r < 96; ++r)
        for (int c = 0; c < 96; ++c) {
            const double x = c + 0.5, y = r + 0.5;
            double v = back + 25 * rng.normal();
            // The oval is centred on (48, 47) with half axes 15 and 19, so it spans x 33 to 63 and
            // y 28 to 66, inside the face box but for its edge.
            const double ox = (x - 48) / 15, oy = (y - 47) / 19;
            if (ox * ox + oy * oy < 1)
                v = skin;
            for (double ex : {40.3, 56.0})
                if ((x - ex) * (x - ex) + (y - 39.6) * (y - 39.6) < 9)
                    v = dark;
            if (std::abs(y - 56.6) < 1.5 && std::abs(x - 48) < 6)
                v = dark;
            // Clamping comes before the cast because converting an out-of-range double to uint8_t
            // is undefined.
            crop[r * 96 + c] = static_cast<uint8_t>(std::clamp(v + 6 * rng.normal(), 0.0, 255.0));
        }
    return crop;
}

inline GreyImage syntheticTexture(uint64_t key, int32_t rows, int32_t cols) {
    Rng rng(key);
    GreyImage image;
    image.rows = rows;
    image.cols = cols;
    image.pixels.resize(static_cast<size_t>(rows) * cols);
    // The inner sine shifts the phase from row to row, which bends the stripes.
    const double fx = rng.uniform(0.05, 0.5), fy = rng.uniform(0.05, 0.5), base = rng.uniform(60, 200);
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < cols; ++c)
            image.pixels[r * cols + c] = static_cast<uint8_t>(
                std::clamp(base + 50 * std::sin(fx * c + 3 * std::sin(fy * r)) + 30 * rng.normal(), 0.0, 255.0));
    for (int blob = 0; blob < 12; ++blob) {  // dark blobs, so eye-like spots alone do not make a face
        // A blob is a square of side 2 * radius clipped to the picture: centre row 2 with radius 4
        // fills rows 0 to 5.
        const int32_t cr = rng.below(rows), cc = rng.below(cols), radius = 2 + rng.below(8);
        const uint8_t v = static_cast<uint8_t>(rng.uniform(0, 255));
        for (int32_t r = std::max(0, cr - radius); r < std::min(rows, cr + radius); ++r)
            for (int32_t c = std::max(0, cc - radius); c < std::min(cols, cc + radius); ++c)
                image.pixels[r * cols + c] = v;
    }
    return image;
}

// Samples carry plain pixel pointers, so keep the set alive for as long as its samples are in use.
struct SyntheticSet {
    std::vector<std::vector<uint8_t>> crops;
    std::vector<PositiveWindow> positives;
    std::vector<Sample> samples;
    NegativePool pool;
};

inline SyntheticSet makeSyntheticSet(int32_t positives, int32_t textures) {
    SyntheticSet set;
    AugmentOptions augment;
    augment.minWindow = 14;
    augment.maxWindow = 40;
    for (int32_t i = 0; i < positives; ++i) {
        // The first argument, 7, 8 or 9, keeps the random streams of faces, augmentation and
        // textures apart.
        set.crops.push_back(syntheticFaceCrop(streamKey(7, static_cast<uint64_t>(i))));
        // Centre 48 and side 36 give the box [30, 66); the whole crop counts as valid picture.
        const FaceCrop crop{set.crops.back().data(), 96, 48.0f, 48.0f, 36.0f, 0, 0, 96, 96};
        set.positives.push_back(renderPositive(crop, streamKey(8, static_cast<uint64_t>(i)), augment));
    }
    // Samples are taken only once positives has stopped growing, since growth relocates its
    // elements.
    for (const auto& p : set.positives)
        set.samples.push_back(sampleOf(p));
    // Gamma 1 leaves the greys as they are, and a single entry keeps the number of variants to
    // mine small.
    set.pool.gammas = {1.0f};
    for (int32_t i = 0; i < textures; ++i)
        set.pool.images.push_back(syntheticTexture(streamKey(9, static_cast<uint64_t>(i)), 64, 80));
    return set;
}
