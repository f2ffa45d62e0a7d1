// Each censor kind inside the effect's whole frame, against the same frame without the censor
// (BM_CensoredFrame: its "ratio" counter), at 1280 x 720 and 1920 x 1080 with two small heads, two
// people (4 boxes) and 27 faces; and the data line pass at 1920 x 1080 against a plain copy pass.
// Medians of the repetitions; run with LP_NUM_THREADS=2 for llvmpipe figures. A filter keeps a run
// short, e.g. --benchmark_filter='CensoredFrame/size:0/scene:0/kind:0/'.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/scene_targets.h"
#include "effect/sentinex.h"
#include "render/censor_blur.h"
#include "render/line_pass.h"
#include "tests/censor_and_lines/effect_rig.h"
#include "tests/support/frame_rig.h"
#include "tests/support/sentinex_access.h"
#include "track/line_geometry.h"

namespace {

constexpr int W = 1920, H = 1080;

struct Size {
    int w, h;
};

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

// Two instances of the effect over the same picture and targets, one censoring and one not, at
// the effect's defaults otherwise (labels, "Web" lines, detection at 2 per second).
struct FramePair {
    FrameRig plain, censored;
    FramePair(int w, int h) : plain(w, h), censored(w, h) {}
};

const Size frameSizes[] = {{1280, 720}, {1920, 1080}};
const char* const sceneNames[] = {"two small heads", "two people (4 boxes)", "27 faces"};

std::vector<Target> sceneTargets(int scene) {
    switch (scene) {
        case 0: return bench::smallHeads();
        case 1: return bench::peopleTargets();
        default: return bench::crowd(27);
    }
}

FramePair* framePair(int sizeIndex, int scene) {
    static std::map<int, std::unique_ptr<FramePair>> pairs;
    std::unique_ptr<FramePair>& pair = pairs[sizeIndex * 10 + scene];
    if (!pair) {
        if (!bench().ready)
            return nullptr;
        const Size size = frameSizes[sizeIndex];
        pair = std::make_unique<FramePair>(size.w, size.h);
        static std::vector<std::vector<Target>> keep;  // the rigs show pointers into these
        keep.push_back(sceneTargets(scene));
        for (FrameRig* rig : {&pair->plain, &pair->censored}) {
            if (!rig->initialise())
                return nullptr;
            rig->setInput(randomBlocks(size.w, size.h, 8));
            SentinexTestAccess::show(rig->fx, bench::pointersTo(keep.back()));
            rig->fx.SetFloatParameter(SentinexTestAccess::detectRate(rig->fx), 2.0f);
        }
    }
    return pair.get();
}

double timedFrame(FrameRig& rig) {
    const auto start = std::chrono::steady_clock::now();
    rig.frame();
    glFinish();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0.0 : (n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]));
}

// The frame with the censor against the same frame without it, alternating between the two
// instances so that both see the same machine. The time is the censored frame's; "ratio" is the
// median censored frame over the median plain one.
void BM_CensoredFrame(benchmark::State& state) {
    const int sizeIndex = static_cast<int>(state.range(0)), scene = static_cast<int>(state.range(1));
    const auto kind = static_cast<CensorType>(state.range(2));
    const float amount = static_cast<float>(state.range(3)) / 100.0f;
    const auto mode = static_cast<CensorMode>(state.range(4));
    FramePair* pair = framePair(sizeIndex, scene);
    if (!pair)
        return state.SkipWithError("no GL");
    const Size size = frameSizes[sizeIndex];
    state.SetLabel(std::to_string(size.w) + "x" + std::to_string(size.h) + " " + sceneNames[scene] + ", " +
                   optionName(kind) + " " + std::to_string(amount).substr(0, 4) + " " + optionName(mode));
    Sentinex& fx = pair->censored.fx;
    fx.SetFloatParameter(SentinexTestAccess::censor(fx), static_cast<float>(mode));
    fx.SetFloatParameter(SentinexTestAccess::censorType(fx), static_cast<float>(kind));
    fx.SetFloatParameter(SentinexTestAccess::censorAmount(fx), amount);
    // The first frames with a new kind finish compiling the composite's variants on llvmpipe.
    for (int i = 0; i < 3; ++i) {
        timedFrame(pair->plain);
        timedFrame(pair->censored);
    }
    std::vector<double> plain, censored;
    bool plainFirst = true;
    for (auto _ : state) {
        double p, c;
        if (plainFirst) {
            p = timedFrame(pair->plain);
            c = timedFrame(pair->censored);
        } else {
            c = timedFrame(pair->censored);
            p = timedFrame(pair->plain);
        }
        plainFirst = !plainFirst;
        state.SetIterationTime(c);
        plain.push_back(p);
        censored.push_back(c);
    }
    const double p = median(plain), c = median(censored);
    state.counters["plain_ms"] = p * 1e3;
    state.counters["censored_ms"] = c * 1e3;
    state.counters["ratio"] = p > 0.0 ? c / p : 0.0;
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
    frame.width = W;
    frame.height = H;
    LineLook look;
    float time = 0.0f;
    auto run = [&] {
        const std::vector<Link> links = buildLinks(layout, LineLayout::All, LinkFilter::Any);
        const std::vector<float> vertices = buildLineVertices(links, layout, 8, 1.5f, time, frame.scale);
        glBindFramebuffer(GL_FRAMEBUFFER, b.output.framebuffer);
        glViewport(0, 0, W, H);
        drawLines(b.rig.lines, b.rig.lineBuffers, vertices, look, frame, time);
        glFinish();
        time += 1.0f / 60.0f;
    };
    run();
    for (auto _ : state)
        run();
}

// Every kind at the default amount inside the boxes, in every scene and at both sizes; "Gaussian"
// outside the boxes; and, on the two heads, the two kinds whose cost used to grow as the amount
// shrank, at 0.1 and 1.
void censorArguments(benchmark::internal::Benchmark* b) {
    const int inside = static_cast<int>(CensorMode::InsideBoxes), outside = static_cast<int>(CensorMode::OutsideBoxes);
    for (int size = 0; size < 2; ++size)
        for (int scene = 0; scene < 3; ++scene) {
            for (CensorType kind : optionValues<CensorType>())
                b->Args({size, scene, static_cast<int>(kind), 35, inside});
            b->Args({size, scene, static_cast<int>(CensorType::Gaussian), 35, outside});
            if (scene == 0)
                for (CensorType kind : {CensorType::Gaussian, CensorType::Box})
                    for (int amount : {10, 100})
                        b->Args({size, scene, static_cast<int>(kind), amount, inside});
        }
}

}  // namespace

BENCHMARK(BM_CopyPass)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_CensoredFrame)
    ->ArgNames({"size", "scene", "kind", "amount", "mode"})
    ->Apply(censorArguments)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_LinePass)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

BENCHMARK_MAIN();
