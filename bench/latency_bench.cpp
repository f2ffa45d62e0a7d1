// Latency from an object's appearance to its first displayed box, through whole frames of the effect
// with its real worker, played at 60 frames per second with "Detect Rate" 30 on a 1280x720 output.
// Two cases: a face (the built-in cascade on a real photo) and a body (an alpha matte).
// Prints the median over several trials in frames and milliseconds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "effect/sentinex.h"
#include "tests/support/gl_test.h"
#include "tests/support/sentinex_access.h"
#include "tools/common/argument_cursor.h"
#include "tools/common/image_io.h"

namespace {

constexpr int W = 1280, H = 720;
constexpr long kMostTrials = 1000;  // a trial waits up to 4 s for each case
using Clock = std::chrono::steady_clock;

// Bottom-up premultiplied RGBA: mid grey, or the photo letterboxed in the middle, optionally with a
// matte that is opaque only over the photo.
std::vector<unsigned char> makeFrame(const imageio::Image* photo, bool matte) {
    std::vector<unsigned char> rgba(static_cast<size_t>(W) * H * 4);
    for (size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = rgba[i + 1] = rgba[i + 2] = matte ? 0 : 96;
        rgba[i + 3] = matte ? 0 : 255;
    }
    if (!photo)
        return rgba;
    const int side = H;  // the photo is square, scaled to the output height
    const int x0 = (W - side) / 2;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < side; ++x) {
            const int sx = x * photo->width / side, sy = y * photo->height / side;
            const unsigned char* s = &photo->rgba[(static_cast<size_t>(sy) * photo->width + sx) * 4];
            unsigned char* d = &rgba[(static_cast<size_t>(H - 1 - y) * W + x0 + x) * 4];
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
            d[3] = 255;
        }
    return rgba;
}

struct Latency {
    int frames = -1;
    double ms = -1;
};

Latency measure(const std::vector<unsigned char>& before, const std::vector<unsigned char>& after, int kind) {
    Sentinex fx;
    FFGLViewportStruct viewport{0, 0, W, H};
    RenderTarget output;
    if (fx.InitGL(&viewport) != FF_SUCCESS || !output.ensure(W, H, GL_RGBA8))
        return {};
    fx.SetFloatParameter(0, 2.0f);  // "Target" Both: the kind is checked below
    GLuint empty = testgl::makeTexture(W, H, before), present = testgl::makeTexture(W, H, after);
    const auto period = std::chrono::microseconds(16667);
    constexpr int warmUp = 60;  // lets the software rasteriser compile its shaders first
    auto tick = Clock::now();
    Latency result;
    Clock::time_point appeared;
    for (int frame = 0; frame < warmUp + 240; ++frame) {
        const bool shown = frame >= warmUp;
        if (frame == warmUp)
            appeared = tick = Clock::now();
        FFGLTextureStruct texture{W, H, W, H, shown ? present : empty};
        FFGLTextureStruct* inputs[] = {&texture};
        ProcessOpenGLStruct data{1, inputs, output.framebuffer};
        fx.ProcessOpenGL(&data);
        glFinish();  // as a host presenting every frame: GPU time is spent in real time
        if (shown) {
            for (const Target* t : SentinexTestAccess::shown(fx))
                if (t->kind == kind) {
                    result.frames = frame - warmUp + 1;
                    result.ms = std::chrono::duration<double, std::milli>(Clock::now() - appeared).count();
                    break;
                }
            if (result.frames > 0)
                break;
        }
        // Paced at 60 fps; a frame that overruns its slot delays the next one, as in a host.
        tick = std::max(tick + period, Clock::now());
        std::this_thread::sleep_until(tick);
    }
    fx.DeInitGL();
    glDeleteTextures(1, &empty);
    glDeleteTextures(1, &present);
    output.release();
    return result;
}

void report(const char* name, std::vector<Latency> trials) {
    std::vector<Latency> found;
    for (const Latency& l : trials)
        if (l.frames > 0)
            found.push_back(l);
    if (found.empty()) {
        std::printf("%-6s no box within 4 s in %zu trials\n", name, trials.size());
        return;
    }
    std::sort(found.begin(), found.end(), [](const Latency& a, const Latency& b) { return a.ms < b.ms; });
    const Latency& median = found[found.size() / 2];
    std::printf("%-6s median %d frames, %.1f ms (%.1f ms per frame; min %.1f, max %.1f ms; %zu of %zu found)\n", name,
                median.frames, median.ms, median.ms / median.frames, found.front().ms, found.back().ms, found.size(), trials.size());
}

}  // namespace

int main(int argc, char** argv) {
    long trials = 5;
    if (argc > 2) {
        std::fprintf(stderr, "usage: bench_latency_bench [TRIALS]  (default 5)\n");
        return 2;
    }
    if (argc == 2 && !parseCount(argv[1], kMostTrials, trials)) {
        std::fprintf(stderr, "bench_latency_bench: TRIALS takes %s, not \"%s\"\n", countRange(kMostTrials).c_str(),
                     argv[1]);
        return 2;
    }
    if (!testgl::ensureContext()) {
        std::fprintf(stderr, "no GL context\n");
        return 1;
    }
    imageio::Image photo;
    std::string error;
    if (!imageio::load("/usr/lib/python3/dist-packages/skimage/data/astronaut.png", photo, error)) {
        std::fprintf(stderr, "astronaut.png: %s (install python3-skimage)\n", error.c_str());
        return 1;
    }
    std::vector<Latency> faces, bodies;
    for (long i = 0; i < trials; ++i) {
        faces.push_back(measure(makeFrame(nullptr, false), makeFrame(&photo, false), Face));
        bodies.push_back(measure(makeFrame(nullptr, true), makeFrame(&photo, true), Body));
    }
    std::printf("appearance to first displayed box at 60 fps, \"Detect Rate\" 30, 1280x720 output:\n");
    report("face", faces);
    report("body", bodies);
    return 0;
}
