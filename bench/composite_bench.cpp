// The composite pass against a plain copy pass at 1920 x 1080 and 1280 x 720, with 0 to 48 boxes
// (wall time including glFinish), and the GL thread's CPU time for one effect frame with 48
// targets, the GPU wait excluded. On llvmpipe the shader's cost follows the loop count.
#include <benchmark/benchmark.h>

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

#include "bench/scene_targets.h"
#include "effect/sentinex.h"
#include "ffgl/ffglex/ffgl_screen_quad.h"
#include "ffgl/ffglex/ffgl_shader.h"
#include "render/build_program.h"
#include "render/composite_pass.h"
#include "render/composite_tiled.h"
#include "render/render_target.h"
#include "render/shader_sources.h"
#include "tests/support/gl_test.h"
#include "tests/support/sentinex_access.h"

namespace {

struct Size {
    int w, h;
};
const Size sizes[] = {{1920, 1080}, {1280, 720}};

using bench::gridTargets;
using bench::peopleTargets;
using bench::pointersTo;

struct Scene {
    Size size;
    RenderTarget output;
    GLuint input = 0;
    ffglex::FFGLShader copy;
    CompositeProgram composite;
    CompositeVariants variants;
    ffglex::FFGLScreenQuad quad;
    FrameValues frame;
};

Scene& sceneFor(int sizeIndex) {
    static std::map<int, std::unique_ptr<Scene>> scenes;
    std::unique_ptr<Scene>& scene = scenes[sizeIndex];
    if (!scene) {
        std::string error;
        if (!testgl::ensureContext(&error)) {
            std::fprintf(stderr, "no GL context: %s\n", error.c_str());
            std::exit(1);
        }
        scene = std::make_unique<Scene>();
        const Size size = sizes[sizeIndex];
        scene->size = size;
        scene->output.ensure(size.w, size.h, GL_RGBA8);
        std::vector<unsigned char> rgba(static_cast<size_t>(size.w) * size.h * 4);
        for (size_t i = 0; i < rgba.size(); ++i)
            rgba[i] = static_cast<unsigned char>(i * 7 / 4);
        scene->input = testgl::makeTexture(size.w, size.h, rgba);
        buildProgram(scene->copy, fs_copy);
        buildCompositeProgram(scene->composite, fs_composite);
        ffglex::initialiseScreenQuad(scene->quad);
        initialiseCompositeVariants(scene->variants, fs_composite, fs_copy);
        scene->frame.input = {scene->input, 1.0f, 1.0f, static_cast<uint32_t>(size.w), static_cast<uint32_t>(size.h)};
        scene->frame.width = static_cast<float>(size.w);
        scene->frame.height = static_cast<float>(size.h);
        scene->frame.scale = resolutionScale(scene->frame.height);
        scene->frame.censorRadius = censorRadius(0.35f, scene->frame.width, scene->frame.height);
    }
    return *scene;
}

void bindOutput(const Scene& scene) {
    glBindFramebuffer(GL_FRAMEBUFFER, scene.output.framebuffer);
    glViewport(0, 0, scene.size.w, scene.size.h);
}

void BM_CopyPass(benchmark::State& state) {
    Scene& scene = sceneFor(static_cast<int>(state.range(0)));
    bindOutput(scene);
    for (auto _ : state) {
        glUseProgram(scene.copy.GetGLID());
        glBindTexture(GL_TEXTURE_2D, scene.input);
        scene.copy.Set("uTex", 0);
        scene.copy.Set("uMaxUV", 1.0f, 1.0f);
        ffglex::drawScreenQuad(scene.quad);
        glBindTexture(GL_TEXTURE_2D, 0);
        glUseProgram(0);
        glFinish();
    }
}

void BM_CompositePass(benchmark::State& state) {
    Scene& scene = sceneFor(static_cast<int>(state.range(0)));
    const std::vector<Target> targets = gridTargets(static_cast<int>(state.range(1)));
    BoxLayout layout;
    layoutBoxes(pointersTo(targets), scene.frame.width, scene.frame.height, true, layout);
    const FrameColors colors{{1, 0.85f, 0, 1}, {0.2f, 0.95f, 0.85f, 1}, {1, 1, 1, 1}};
    const CompositeLook look;  // the defaults: Box, Rectangle, labels on
    bindOutput(scene);
    float time = 0.0f;
    for (auto _ : state) {
        drawCompositePass(scene.composite, scene.quad,
                          compositeUniforms(layout, colors, look, scene.frame, time), scene.input, 0);
        glFinish();
        time += 1.0f / 60.0f;
    }
}

// The tiled pass as the frame draws it (tiling included), on the grid of small boxes or, with
// "people" 1, the two bodies and their heads. Counters: the share of the screen that some box
// reaches ("covered") and the sum of box-tile areas over the screen ("box_screens"), which the cost
// follows, against the box count times the screen of the one full draw.
void BM_CompositeTiled(benchmark::State& state) {
    Scene& scene = sceneFor(static_cast<int>(state.range(0)));
    const std::vector<Target> targets =
        state.range(2) ? peopleTargets() : gridTargets(static_cast<int>(state.range(1)));
    BoxLayout layout;
    layoutBoxes(pointersTo(targets), scene.frame.width, scene.frame.height, true, layout);
    const FrameColors colors{{1, 0.85f, 0, 1}, {0.2f, 0.95f, 0.85f, 1}, {1, 1, 1, 1}};
    const CompositeLook look;  // the defaults: Box, Rectangle, labels on
    bindOutput(scene);
    CompositeTiling tiling;
    float time = 0.0f;
    // The first draw with a variant finishes compiling it on llvmpipe: not part of a frame's cost.
    const CompositeUniforms first = compositeUniforms(layout, colors, look, scene.frame, time);
    tileComposite(layout, boxReachLook(first), scene.size.w, scene.size.h, compositeTileSize, tiling);
    drawCompositeTiled(scene.variants, scene.quad, tiling, first, scene.input, 0);
    glFinish();
    for (auto _ : state) {
        const CompositeUniforms u = compositeUniforms(layout, colors, look, scene.frame, time);
        tileComposite(layout, boxReachLook(u), scene.size.w, scene.size.h, compositeTileSize, tiling);
        drawCompositeTiled(scene.variants, scene.quad, tiling, u, scene.input, 0);
        glFinish();
        time += 1.0f / 60.0f;
    }
    double covered = 0.0, boxScreens = 0.0;
    for (const TileDraw& draw : tiling.draws)
        for (int k = draw.firstRect; k < draw.firstRect + draw.rectCount; ++k) {
            const TileRect& r = tiling.rects[static_cast<size_t>(k)];
            const double area = static_cast<double>(r.width) * r.height / (scene.size.w * scene.size.h);
            covered += draw.boxes ? area : 0.0;
            boxScreens += area * static_cast<double>(__builtin_popcountll(draw.boxes));
        }
    state.counters["covered"] = covered;
    state.counters["box_screens"] = boxScreens;
    state.counters["rects"] = static_cast<double>(tiling.rects.size());
}

double threadSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// One whole effect frame as the host calls it; the GPU wait afterwards is not counted. The effect
// sees the full viewport, so its CPU work is that of the full-size frame, but the host framebuffer
// is tiny (unless full_host): rasterising stops at its edge and the untimed wait stays short. The
// capture for detection runs at "Detect Rate" (per second of the effect's clock), so slow frames
// capture more often: rate 2 leaves the overlay's own cost.
void BM_EffectFrameCpu(benchmark::State& state) {
    Scene& scene = sceneFor(static_cast<int>(state.range(0)));
    Sentinex effect;
    const FFGLViewportStruct viewport{0, 0, static_cast<uint32_t>(scene.size.w), static_cast<uint32_t>(scene.size.h)};
    RenderTarget host;
    if (effect.InitGL(&viewport) != FF_SUCCESS || !host.ensure(16, 16, GL_RGBA8)) {
        state.SkipWithError("GL setup failed");
        return;
    }
    const std::vector<Target> targets = gridTargets(48);
    SentinexTestAccess::show(effect, pointersTo(targets));
    effect.SetFloatParameter(SentinexTestAccess::detectRate(effect), static_cast<float>(state.range(2)));
    if (state.range(1))
        host.ensure(scene.size.w, scene.size.h, GL_RGBA8);
    FFGLTextureStruct texture{static_cast<uint32_t>(scene.size.w), static_cast<uint32_t>(scene.size.h),
                              static_cast<uint32_t>(scene.size.w), static_cast<uint32_t>(scene.size.h), scene.input};
    FFGLTextureStruct* inputs[] = {&texture};
    ProcessOpenGLStruct frame{1, inputs, host.framebuffer};
    effect.ProcessOpenGL(&frame);  // the first draw compiles the shader for the rasteriser
    glFinish();
    for (auto _ : state) {
        const double start = threadSeconds();
        effect.ProcessOpenGL(&frame);
        state.SetIterationTime(threadSeconds() - start);
        glFinish();
    }
    SentinexTestAccess::show(effect, {});
    effect.DeInitGL();
    host.release();
}

// One whole effect frame at the full viewport, wall time up to glFinish, with no target shown:
// detection stopped (0) or running at the given "Detect Rate" on the benchmark's input, so the
// frame's cost beyond the composite pass shows next to the pass alone.
void BM_EffectFrame(benchmark::State& state) {
    Scene& scene = sceneFor(static_cast<int>(state.range(0)));
    const int detectRate = static_cast<int>(state.range(1));
    Sentinex effect;
    const FFGLViewportStruct viewport{0, 0, static_cast<uint32_t>(scene.size.w), static_cast<uint32_t>(scene.size.h)};
    if (effect.InitGL(&viewport) != FF_SUCCESS) {
        state.SkipWithError("GL setup failed");
        return;
    }
    if (detectRate == 0)
        SentinexTestAccess::show(effect, {});
    else
        effect.SetFloatParameter(SentinexTestAccess::detectRate(effect), static_cast<float>(detectRate));
    // An even, opaque grey: nothing for the detector to find, so no box ever shows.
    std::vector<unsigned char> flat(static_cast<size_t>(scene.size.w) * scene.size.h * 4, 128);
    for (size_t i = 3; i < flat.size(); i += 4)
        flat[i] = 255;
    const GLuint grey = testgl::makeTexture(scene.size.w, scene.size.h, flat);
    FFGLTextureStruct texture{static_cast<uint32_t>(scene.size.w), static_cast<uint32_t>(scene.size.h),
                              static_cast<uint32_t>(scene.size.w), static_cast<uint32_t>(scene.size.h), grey};
    FFGLTextureStruct* inputs[] = {&texture};
    ProcessOpenGLStruct frame{1, inputs, scene.output.framebuffer};
    effect.ProcessOpenGL(&frame);
    glFinish();
    for (auto _ : state) {
        effect.ProcessOpenGL(&frame);
        glFinish();
    }
    state.counters["shown"] = static_cast<double>(SentinexTestAccess::shown(effect).size());
    effect.DeInitGL();
    glDeleteTextures(1, &grey);
}

}  // namespace

BENCHMARK(BM_CopyPass)->ArgName("size")->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompositePass)
    ->ArgNames({"size", "boxes"})
    ->ArgsProduct({{0, 1}, {0, 4, 16, 48}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompositeTiled)
    ->ArgNames({"size", "boxes", "people"})
    ->Args({0, 0, 0})
    ->Args({0, 4, 0})
    ->Args({0, 4, 1})
    ->Args({0, 16, 0})
    ->Args({0, 48, 0})
    ->Args({1, 0, 0})
    ->Args({1, 4, 1})
    ->Args({1, 48, 0})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
// Every iteration also waits for the (small) draw, so a shorter minimum keeps the run short.
BENCHMARK(BM_EffectFrameCpu)
    ->ArgNames({"size", "full_host", "detect"})
    ->Args({0, 0, 30})
    ->Args({1, 0, 30})
    ->Args({0, 1, 30})
    ->Args({0, 1, 2})
    ->UseManualTime()
    ->MinTime(0.05)
    ->Unit(benchmark::kMicrosecond);

BENCHMARK(BM_EffectFrame)
    ->ArgNames({"size", "detect"})
    ->ArgsProduct({{0}, {0, 2, 30}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
