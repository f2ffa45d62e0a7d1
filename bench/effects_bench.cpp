// The censor blur chain and the data line pass at 1920 x 1080 on llvmpipe, next to a plain copy
// pass in the same run: compare each against BM_CopyPass (medians of the repetitions). With
// LP_NUM_THREADS=0 llvmpipe draws on the calling thread, so the CPU column is the work itself and
// stays steady on a busy machine.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "render/censor_blur.h"
#include "render/line_pass.h"
#include "tests/effects/effect_rig.h"
#include "track/line_geometry.h"

namespace {

constexpr int W = 1920, H = 1080;

struct Bench {
    EffectRig rig;
    ffglex::FFGLShader copy;
    RenderTarget output;
    GLuint input = 0;
    bool ready = false;

    Bench() {
        std::string error;
        if (!testgl::ensureContext(&error)) {
            std::fprintf(stderr, "no GL context: %s\n", error.c_str());
            return;
        }
        ready = rig.build() && buildProgram(copy, fs_copy) && output.ensure(W, H, GL_RGBA8);
        input = testgl::makeTexture(W, H, randomBlocks(W, H, 8));
    }
};

Bench& bench() {
    static Bench b;
    return b;
}

void copyPass(Bench& b) {
    glBindFramebuffer(GL_FRAMEBUFFER, b.output.framebuffer);
    glViewport(0, 0, W, H);
    glUseProgram(b.copy.GetGLID());
    b.copy.Set("uTex", 0);
    b.copy.Set("uMaxUV", 1.0f, 1.0f);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, b.input);
    ffglex::drawScreenQuad(b.rig.quad);
    glUseProgram(0);
    glFinish();
}

void BM_CopyPass(benchmark::State& state) {
    Bench& b = bench();
    if (!b.ready)
        return state.SkipWithError("no GL");
    copyPass(b);
    for (auto _ : state)
        copyPass(b);
}

void BM_CensorBlur(benchmark::State& state) {
    Bench& b = bench();
    if (!b.ready)
        return state.SkipWithError("no GL");
    const auto kind = static_cast<CensorType>(state.range(0));
    const float amount = static_cast<float>(state.range(1)) / 100.0f;
    const float R = censorRadius(amount, W, H);
    state.SetLabel(std::string(optionName(kind)) + " amount " + std::to_string(amount).substr(0, 4));
    const InputTexture source{b.input, 1.0f, 1.0f, W, H};
    auto run = [&] {
        BlurPrograms programs = b.rig.programs();
        const GLuint result =
            renderCensorBlur(b.rig.bank, programs, source, W, H, kind, R, censorReferenceScale(W, H), 0.0f, 0.5f, 0.5f);
        glFinish();
        return result;
    };
    if (run() == 0)
        return state.SkipWithError("blur chain failed");
    for (auto _ : state)
        benchmark::DoNotOptimize(run());
}

// Sixteen targets linked all with all, eight strands a link: 120 links, 960 strands.
void BM_LinePass(benchmark::State& state) {
    Bench& b = bench();
    if (!b.ready)
        return state.SkipWithError("no GL");
    BoxLayout layout;
    layout.count = 16;
    for (int i = 0; i < 16; ++i) {
        const float x = 120.0f + 220.0f * static_cast<float>(i % 8), y = i < 8 ? 300.0f : 750.0f;
        const float box[4] = {x - 60, y - 80, x + 60, y + 80};
        const float info[4] = {static_cast<float>(i + 1), 0, 1, 0};
        std::copy(box, box + 4, layout.boxes + 4 * i);
        std::copy(info, info + 4, layout.info + 4 * i);
    }
    FrameValues frame;
    frame.W = W;
    frame.H = H;
    LineLook look;
    float time = 0.0f;
    auto run = [&] {
        const std::vector<Link> links = buildLinks(layout, LineLayout::All, LinkFilter::Any);
        const std::vector<float> vertices = buildLineVertices(links, layout, 8, 1.5f, time, frame.s);
        glBindFramebuffer(GL_FRAMEBUFFER, b.output.framebuffer);
        glViewport(0, 0, W, H);
        drawLines(b.rig.lines, b.rig.lineVertexArray, b.rig.lineVertexBuffer, vertices, look, frame, time);
        glFinish();
        time += 1.0f / 60.0f;
    };
    run();
    for (auto _ : state)
        run();
}

void blurArguments(benchmark::internal::Benchmark* b) {
    for (int amount : {35, 100})
        for (int kind = 0; kind <= 6; ++kind)
            b->Args({kind, amount});
}

}  // namespace

BENCHMARK(BM_CopyPass)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_CensorBlur)
    ->Apply(blurArguments)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_LinePass)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

BENCHMARK_MAIN();
