// GL-thread cost of frame capture: stage B (down-scaled copy, read-back into the pixel-pack buffer,
// fence) and stage A (map, copy out, submit) for a 1920x1080 input at "Detect Size" 720.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "render/build_program.h"
#include "render/shader_sources.h"
#include "tests/support/gl_test.h"
#include "tests/support/worker_access.h"
#include "render/frame_capture.h"

namespace {

// The GL objects and frame values of one benchmark run. make() must succeed before the rest is
// used, and the GL context must still be current when the destructor frees them.
struct Fixture {
    ffglex::FFGLShader copyProgram;
    ffglex::FFGLScreenQuad quad;
    FrameCapture capture;
    GLuint input = 0;
    FrameValues frame;

    bool make() {
        if (!testgl::ensureContext() || !buildProgram(copyProgram, fs_copy) || !ffglex::initialiseScreenQuad(quad))
            return false;
        glGenBuffers(1, &capture.readbackBuffer);
        std::vector<unsigned char> pixels(1920 * 1080 * 4);
        // The cast keeps bits 24 to 31 of the product, so neighbouring bytes differ widely: i = 0,
        // 1, 2 give 0, 158, 60.
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = static_cast<unsigned char>(i * 2654435761u >> 24);
        input = testgl::makeTexture(1920, 1080, pixels);
        frame.input = {input, 1.0f, 1.0f, 1920, 1080};
        frame.width = 1920;
        frame.height = 1080;
        return true;
    }
    ~Fixture() {
        releaseCapture(capture);
        copyProgram.FreeGLResources();
        ffglex::releaseScreenQuad(quad);
        glDeleteTextures(1, &input);
    }
};

const CaptureSettings settings{720, 30.0f, 0.15f, 0.5f};

// Alternates capture and hand-off; each timing covers only one stage's GL-thread work.
void BM_Capture(benchmark::State& state, bool measureHandOff) {
    Fixture f;
    if (!f.make()) {
        state.SkipWithError("no GL context");
        return;
    }
    Worker worker;  // not started: each request is cleared by hand, so only the GL side is timed
    double time = 0.0;
    uint64_t frameCount = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The idle worker takes nothing, so the request submitted in the previous iteration would
        // still be waiting here.
        WorkerTestAccess::dropRequest(worker);
        time += 1.0;
        ++frameCount;
        if (measureHandOff) {
            captureAndSubmit(f.capture, worker, {settings, f.frame, time, frameCount}, f.copyProgram, f.quad);
            // Lets the copy and read-back complete off the clock, so that the timed call below
            // does not include waiting for them.
            glFinish();
            ++frameCount;
            state.ResumeTiming();
            captureAndSubmit(f.capture, worker, {settings, f.frame, time, frameCount}, f.copyProgram, f.quad);
        } else {
            state.ResumeTiming();
            captureAndSubmit(f.capture, worker, {settings, f.frame, time, frameCount}, f.copyProgram, f.quad);
            // Inside the timing here, so that the GPU's share of the copy and read-back is counted
            // and not just the issuing of commands.
            glFinish();
            state.PauseTiming();
            ++frameCount;
            // The hand-off is not timed but still has to happen: it uses up the pending read-back,
            // so the next iteration starts with a capture again. Both calls of an iteration share
            // one time and differ in frame count, 1 and 2 in the first, 3 and 4 in the second.
            captureAndSubmit(f.capture, worker, {settings, f.frame, time, frameCount}, f.copyProgram, f.quad);
            // The timer must be running when the iteration ends, since the next one begins by
            // pausing it.
            state.ResumeTiming();
        }
    }
    // Read after the loop, once the captures have set the read-back size.
    state.counters["readback_px"] = f.capture.readbackWidth * f.capture.readbackHeight;
}

void BM_CaptureCopyAndReadback(benchmark::State& state) { BM_Capture(state, false); }
void BM_CaptureMapCopySubmit(benchmark::State& state) { BM_Capture(state, true); }

}  // namespace

BENCHMARK(BM_CaptureCopyAndReadback)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_CaptureMapCopySubmit)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK_MAIN();
