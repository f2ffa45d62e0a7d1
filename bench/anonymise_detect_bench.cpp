// Face finding for anonymising, one frame on one core, at 1280 x 720 and 1920 x 1080: upright, with the
// turned scans, and the live effect's default request on the same frame for scale. Frames are the
// photographs of python3-skimage laid side by side.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "anonymise/face_finding.h"
#include "bench/photo_frames.h"
#include "detect/detect_frame.h"
#include "detect/face_candidate.h"
#include "detect/face_cascade.h"
#include "detect/face_search.h"

namespace {

struct Frame {
    int32_t w, h;
    std::vector<uint8_t> topDown, bottomUp;
};

const Frame& frame(int64_t index) {
    static const std::vector<Frame> frames = [] {
        const std::vector<imageio::Image> images = photoframes::loadPhotos();
        std::vector<Frame> f;
        for (const auto& [w, h] : {std::pair{1280, 720}, std::pair{1920, 1080}})
            f.push_back(Frame{w, h, photoframes::photoFrame(images, w, h, false),
                              photoframes::photoFrame(images, w, h, true)});
        return f;
    }();
    return frames[static_cast<size_t>(index)];
}

// Arguments: frame (0 = 1280 x 720, 1 = 1920 x 1080), turned scans (0 or 1).
void BM_FindFaces(benchmark::State& state) {
    const Frame& f = frame(state.range(0));
    FaceFinding finding;
    finding.tilted = state.range(1) != 0;
    size_t faces = 0;
    const FaceFinder finder = faceFinder(finding);
    for (auto _ : state) {
        const std::vector<FaceBox> found = findFaces(f.topDown.data(), f.w, f.h, finder);
        faces = found.size();
        benchmark::DoNotOptimize(found.data());
    }
    state.SetLabel(std::to_string(f.w) + "x" + std::to_string(f.h) + (finding.tilted ? " with turned scans, " : " upright, ") +
                   std::to_string(faces) + " boxes");
}

// The live effect's request at its default "Min Face Size" and "Sensitivity" on the same frame.
void BM_LiveDefaultRequest(benchmark::State& state) {
    const Frame& f = frame(state.range(0));
    const FaceSearch search = faceSearch(0.15f, 0.5f, f.w);
    std::vector<FaceCandidate> buffer(2048);
    for (auto _ : state) {
        std::vector<Detection> found = detectFrame(builtInFaceCascade(), f.bottomUp.data(), f.w, f.h,
                                                   search.minFacePixels, search.scoreThreshold, buffer.data(), 2048);
        benchmark::DoNotOptimize(found.data());
    }
    state.SetLabel(std::to_string(f.w) + "x" + std::to_string(f.h));
}

}  // namespace

BENCHMARK(BM_FindFaces)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_LiveDefaultRequest)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

BENCHMARK_MAIN();
