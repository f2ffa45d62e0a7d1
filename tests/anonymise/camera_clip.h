// A camera filming a photograph: the frames of a shot are views of the photo, each with its own
// centre, zoom, roll, exposure and motion blur, so that pans, zooms, shakes, exposure swings and
// flashes can be played back as pixels.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tools/common/image_io.h"

namespace cameraclip {

inline const char* const photoDir = "/usr/lib/python3/dist-packages/skimage/data/";

inline const imageio::Image& photo(const std::string& name) {
    // A map keeps every loaded photo where it is while more are added.
    static std::map<std::string, imageio::Image> cache;
    auto found = cache.find(name);
    if (found != cache.end())
        return found->second;
    imageio::Image image;
    std::string error;
    EXPECT_TRUE(imageio::load(photoDir + name, image, error)) << error;
    return cache.emplace(name, std::move(image)).first->second;
}

struct View {
    const imageio::Image* photo;
    float cx, cy;              // the photo pixel at the frame centre
    float zoom = 1.0f;         // frame pixels per photo pixel
    float rollDegrees = 0.0f;  // the camera turned clockwise: the picture turns the other way
    float gain = 1.0f;         // exposure: every channel multiplied, then clipped
    float blur = 0.0f;         // horizontal motion blur, in frame pixels
};

inline float channel(const imageio::Image& p, float x, float y, int ch) {
    x = std::clamp(x, 0.0f, static_cast<float>(p.width - 1));
    y = std::clamp(y, 0.0f, static_cast<float>(p.height - 1));
    const int x0 = static_cast<int>(x), y0 = static_cast<int>(y);
    const int x1 = std::min(x0 + 1, p.width - 1), y1 = std::min(y0 + 1, p.height - 1);
    const float fx = x - x0, fy = y - y0;
    auto at = [&](int xx, int yy) { return static_cast<float>(p.rgba[(static_cast<size_t>(yy) * p.width + xx) * 4 + ch]); };
    return (at(x0, y0) * (1 - fx) + at(x1, y0) * fx) * (1 - fy) + (at(x0, y1) * (1 - fx) + at(x1, y1) * fx) * fy;
}

// The view as w x h RGBA8 pixels, top row first.
inline std::vector<uint8_t> render(const View& v, int32_t w, int32_t h) {
    std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4, 255);
    const float angle = v.rollDegrees * 3.14159265f / 180.0f;
    const float c = std::cos(angle) / v.zoom, s = std::sin(angle) / v.zoom;
    const int taps = v.blur >= 1.0f ? std::min(16, static_cast<int>(v.blur) + 1) : 1;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            for (int ch = 0; ch < 3; ++ch) {
                float sum = 0.0f;
                for (int t = 0; t < taps; ++t) {
                    const float fx = x - 0.5f * w + (taps > 1 ? v.blur * (t / (taps - 1.0f) - 0.5f) : 0.0f);
                    const float fy = y - 0.5f * h;
                    sum += channel(*v.photo, v.cx + c * fx - s * fy, v.cy + s * fx + c * fy, ch);
                }
                rgba[(static_cast<size_t>(y) * w + x) * 4 + ch] =
                    static_cast<uint8_t>(std::clamp(v.gain * sum / taps + 0.5f, 0.0f, 255.0f));
            }
    return rgba;
}

}  // namespace cameraclip
