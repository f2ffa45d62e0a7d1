#include "tools/make_clip/clip_scene.h"

#include <algorithm>
#include <cmath>

namespace {

// The photos keep their own storage; the cut-outs point into it.
struct Photos {
    imageio::Image astronaut;
    imageio::Image camera;
};

float mix(float a, float b, float t) { return a + (b - a) * t; }

// Eases in and out so the motion starts and ends gently.
float ease(float t) { return t * t * (3.0f - 2.0f * t); }

// Bilinear sample of an RGBA picture at (x, y) in pixel units, edges clamped.
void sample(const imageio::Image& img, float x, float y, float out[3]) {
    x = std::clamp(x - 0.5f, 0.0f, static_cast<float>(img.width - 1));
    y = std::clamp(y - 0.5f, 0.0f, static_cast<float>(img.height - 1));
    const int x0 = static_cast<int>(x), y0 = static_cast<int>(y);
    const int x1 = std::min(x0 + 1, img.width - 1), y1 = std::min(y0 + 1, img.height - 1);
    const float fx = x - x0, fy = y - y0;
    auto at = [&](int px, int py, int c) {
        return static_cast<float>(img.rgba[(static_cast<size_t>(py) * img.width + px) * 4 + c]);
    };
    for (int c = 0; c < 3; ++c)
        out[c] = mix(mix(at(x0, y0, c), at(x1, y0, c), fx), mix(at(x0, y1, c), at(x1, y1, c), fx), fy);
}

// Coverage of a rounded rectangle (superellipse u^6 + v^6 <= 1) at (u, v) in -1..1, softened over
// about one output pixel (`pixel` is one pixel in these units along the shorter side). Near the
// edge r^6 changes six times as fast as r, hence the 6.
float cutoutCoverage(float u, float v, float pixel) {
    const float u2 = u * u, v2 = v * v;
    const float r6 = u2 * u2 * u2 + v2 * v2 * v2;
    return std::clamp((1.0f - r6) / (6.0f * pixel) + 0.5f, 0.0f, 1.0f);
}

void drawBackground(const imageio::Image& bg, float t, imageio::Image& frame) {
    // Cover the frame, then zoom in slowly while panning from left to right.
    const float cover = std::max(static_cast<float>(frame.width) / bg.width, static_cast<float>(frame.height) / bg.height);
    const float zoom = cover * mix(1.05f, 1.2f, ease(t));
    const float viewW = frame.width / zoom, viewH = frame.height / zoom;
    const float left = mix(0.0f, bg.width - viewW, ease(t));
    const float top = (bg.height - viewH) * mix(0.6f, 0.4f, t);
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x) {
            float c[3];
            sample(bg, left + (x + 0.5f) / zoom, top + (y + 0.5f) / zoom, c);
            unsigned char* p = &frame.rgba[(static_cast<size_t>(y) * frame.width + x) * 4];
            for (int k = 0; k < 3; ++k)
                p[k] = static_cast<unsigned char>(std::lround(c[k]));
            p[3] = 255;
        }
}

void drawCutout(const Cutout& cut, const Track& track, float t, imageio::Image& frame, imageio::Image& matte) {
    const float H = static_cast<float>(frame.height);
    const float e = ease(t);
    const float height = mix(track.h0, track.h1, e) * H;
    const float scale = height / cut.height;
    const float width = cut.width * scale;
    const float cx = mix(track.x0, track.x1, e) * H;
    const float cy = (mix(track.y0, track.y1, e) + track.bob * std::sin(t * 6.2831853f * 1.5f)) * H;
    const int x0 = std::max(0, static_cast<int>(std::floor(cx - width / 2)));
    const int x1 = std::min(frame.width, static_cast<int>(std::ceil(cx + width / 2)));
    const int y0 = std::max(0, static_cast<int>(std::floor(cy - height / 2)));
    const int y1 = std::min(frame.height, static_cast<int>(std::ceil(cy + height / 2)));
    const float pixel = 2.0f / std::min(width, height);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const float u = (x + 0.5f - cx) / (width / 2), v = (y + 0.5f - cy) / (height / 2);
            const float a = cutoutCoverage(u, v, pixel);
            if (a <= 0.0f)
                continue;
            float sx = (u * 0.5f + 0.5f) * cut.width;
            if (cut.mirror)
                sx = cut.width - sx;
            float c[3];
            sample(*cut.photo, cut.left + sx, cut.top + (v * 0.5f + 0.5f) * cut.height, c);
            const size_t i = (static_cast<size_t>(y) * frame.width + x) * 4;
            for (int k = 0; k < 3; ++k)
                frame.rgba[i + k] = static_cast<unsigned char>(std::lround(mix(frame.rgba[i + k], c[k], a)));
            matte.rgba[i] = static_cast<unsigned char>(std::lround(mix(matte.rgba[i], 255.0f, a)));
        }
}

}  // namespace

bool loadScene(const std::string& dataDir, Scene& scene, std::string& error) {
    static Photos photos;  // outlives every Scene of this short-lived tool
    std::string why;
    const std::string dir = dataDir.empty() || dataDir.back() == '/' ? dataDir : dataDir + "/";
    for (auto [name, image] : {std::pair<const char*, imageio::Image*>{"astronaut.png", &photos.astronaut},
                               {"camera.png", &photos.camera},
                               {"rocket.jpg", &scene.background}})
        if (!imageio::load(dir + name, *image, why)) {
            error = "cannot read " + dir + name + ": " + why + " (install the Debian package python3-skimage)";
            return false;
        }
    // Head and shoulders of the astronaut portrait (NASA, public domain): a frontal face.
    const Cutout astronaut{&photos.astronaut, 96, 8, 272, 360, false};
    const Cutout astronautMirrored{&photos.astronaut, 96, 8, 272, 360, true};
    // The cameraman, head to knees.
    const Cutout cameraman{&photos.camera, 20, 40, 330, 472, false};
    scene.people = {cameraman, astronautMirrored, astronaut};
    // Faces (about a third of a cut-out's height) stay between about 70 and 150 pixels tall at 720 lines.
    scene.tracks = {
        {1.50f, 0.60f, 1.30f, 0.60f, 0.80f, 0.80f, 0.01f},   // cameraman: drifts left, at the back
        {0.30f, 0.25f, 0.95f, 0.27f, 0.30f, 0.36f, 0.015f},  // small astronaut: left to right along the top
        {1.00f, 0.64f, 0.40f, 0.62f, 0.55f, 0.62f, 0.02f},   // large astronaut: right to left in front, grows
    };
    return true;
}

void renderFrame(const Scene& scene, int index, int count, imageio::Image& frame, imageio::Image& matte) {
    const float t = count > 1 ? static_cast<float>(index) / (count - 1) : 0.0f;
    drawBackground(scene.background, t, frame);
    std::fill(matte.rgba.begin(), matte.rgba.end(), 0);
    for (size_t i = 0; i < scene.people.size(); ++i)
        drawCutout(scene.people[i], scene.tracks[i], t, frame, matte);
}
