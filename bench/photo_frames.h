// Frames made of the photographs that python3-skimage installs: each scaled to the frame's height and
// laid side by side until the frame is full, opaque. The benchmarks' stand-in for camera frames.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/common/image_io.h"

namespace photoframes {

inline const char* const photoDir = "/usr/lib/python3/dist-packages/skimage/data/";
inline const char* const photos[] = {"astronaut.png", "camera.png", "coffee.png", "chelsea.png",
                                     "motorcycle_left.png"};

inline std::vector<imageio::Image> loadPhotos() {
    std::vector<imageio::Image> images;
    for (const char* name : photos) {
        imageio::Image image;
        std::string error;
        if (!imageio::load(std::string(photoDir) + name, image, error)) {
            std::fprintf(stderr, "cannot read %s%s: %s\n", photoDir, name, error.c_str());
            std::exit(1);
        }
        images.push_back(std::move(image));
    }
    return images;
}

// Bilinear sample of channel `ch` at (x, y) in source pixels.
inline uint8_t sample(const imageio::Image& image, float x, float y, int ch) {
    const int x0 = std::clamp(static_cast<int>(x), 0, image.width - 1);
    const int y0 = std::clamp(static_cast<int>(y), 0, image.height - 1);
    const int x1 = std::min(x0 + 1, image.width - 1), y1 = std::min(y0 + 1, image.height - 1);
    const float fx = std::clamp(x - x0, 0.0f, 1.0f), fy = std::clamp(y - y0, 0.0f, 1.0f);
    auto at = [&](int xx, int yy) {
        return static_cast<float>(image.rgba[(static_cast<size_t>(yy) * image.width + xx) * 4 + ch]);
    };
    const float top = at(x0, y0) * (1 - fx) + at(x1, y0) * fx;
    const float bottom = at(x0, y1) * (1 - fx) + at(x1, y1) * fx;
    return static_cast<uint8_t>(top * (1 - fy) + bottom * fy + 0.5f);
}

// A w x h RGBA8 frame of the photos, rows top first or, as a capture delivers them, bottom first.
inline std::vector<uint8_t> photoFrame(const std::vector<imageio::Image>& images, int32_t w, int32_t h,
                                       bool bottomUp) {
    std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4, 255);
    int32_t x = 0;
    for (size_t i = 0; x < w; ++i) {
        const imageio::Image& image = images[i % images.size()];
        const float scale = static_cast<float>(image.height) / h;
        const int32_t width = std::max(1, static_cast<int32_t>(image.width / scale));
        for (int32_t y = 0; y < h; ++y) {
            const int32_t row = bottomUp ? h - 1 - y : y;
            for (int32_t dx = 0; dx < width && x + dx < w; ++dx)
                for (int ch = 0; ch < 3; ++ch)
                    rgba[(static_cast<size_t>(row) * w + x + dx) * 4 + ch] =
                        sample(image, (dx + 0.5f) * scale - 0.5f, (y + 0.5f) * scale - 0.5f, ch);
        }
        x += width;
    }
    return rgba;
}

}  // namespace photoframes
