// Cost of one detection request on photo frames of the two usual capture sizes, with a cascade of
// the built-in one's shape (468 depth-6 trees in 24 stages) whose random trees get thresholds
// taken from the frame, so that about half the windows leave at each early stage. The fast scan
// runs side by side with the window-by-window scan, whose candidates it must reproduce exactly.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/photo_frames.h"
#include "detect/detect_frame.h"
#include "detect/face_candidate.h"
#include "detect/face_cascade.h"
#include "detect/face_search.h"
#include "detect/scan.h"

namespace {

// A square window: row and col are its centre and size its side, in pixels.
struct Window {
    int32_t row, col, size;
};

// Every window position of the worker's scan, in scan order.
std::vector<Window> scanWindows(int32_t rows, int32_t cols) {
    std::vector<Window> windows;
    const float maxSize = static_cast<float>(std::min(rows, cols));
    // Sizes grow by a tenth from 14 (14, 15.4, 16.94 and so on) up to the shorter side of the
    // frame; a frame with a side under 14 gives no windows.
    for (float s = 14.0f; s <= maxSize; s *= 1.1f) {
        // Size 14 gives half 7, step 1.4 and first centre 8, so the stored rows are 8, 9, 10, 12.
        // Position and size stay floats in the loops and are cut to integers only when stored, so
        // rounding does not build up. The margin of half a side plus one pixel keeps every sample
        // that treeOutput takes inside the frame.
        const float half = s * 0.5f, step = std::max(0.1f * s, 1.0f), first = half + 1.0f;
        for (float r = first; r <= rows - half - 1.0f; r += step)
            for (float c = first; c <= cols - half - 1.0f; c += step)
                windows.push_back({static_cast<int32_t>(r), static_cast<int32_t>(c), static_cast<int32_t>(s)});
    }
    return windows;
}

// A tree of depth 6 has 63 inner nodes of 4 bytes, then 64 float leaves, then one float threshold:
// 252 + 256 + 4 = 512 bytes.
constexpr int32_t depth = 6, treeCount = 468, treeBytes = 512, nodeCount = 63;
// Number of trees up to the end of each stage, so the entries 4 and 6 make a stage of the trees
// with indices 4 and 5. The last entry must equal treeCount: plausibleCascade steps through this
// array without a bounds check of its own.
const int32_t stageEnds[] = {1, 2, 3, 4, 6, 9, 13, 18, 28, 48, 68, 88, 108, 128, 148, 178, 208, 238, 268, 308, 348,
                             388, 428, 468};

// Output of tree t for one window, walked like the evaluator does.
float treeOutput(const std::vector<uint8_t>& cascade, int32_t t, const Window& w, const uint8_t* grey,
                 int32_t stride) {
    // Skips the 16 header bytes. Node offsets are signed, hence int8_t.
    const auto* nodes = reinterpret_cast<const int8_t*>(cascade.data() + 16 + t * treeBytes);
    // Coordinates are scaled by 256 because node offsets are in 256ths of the window's side:
    // offset -128 in a window of size 100 at row 200 reads row (51200 - 12800) / 256 = 150, half a
    // side above the centre.
    const int32_t R = 256 * w.row, C = 256 * w.col;
    // Nodes are numbered from 1 as in a binary heap, with children 2k and 2k + 1. After six levels
    // k lies between 64 and 127, so k - 64 is the leaf; six steps to the right go 1, 3, 7, 15, 31,
    // 63, 127 and end at leaf 63.
    int32_t k = 1;
    for (int32_t level = 0; level < depth; ++level) {
        const int8_t* n = nodes + 4 * (k - 1);
        const uint8_t a = grey[((R + n[0] * w.size) / 256) * stride + (C + n[1] * w.size) / 256];
        const uint8_t b = grey[((R + n[2] * w.size) / 256) * stride + (C + n[3] * w.size) / 256];
        k = 2 * k + (b >= a ? 1 : 0);
    }
    float leaf;
    // The cascade is a plain byte array, so the float is copied out instead of being read through
    // a cast pointer.
    std::memcpy(&leaf, nodes + 4 * nodeCount + 4 * (k - 64), 4);
    return leaf;
}

// Random trees; each stage's last tree gets the threshold that lets `survival` of the windows
// still running on this frame pass, every other tree -15.
std::vector<uint8_t> plausibleCascade(const uint8_t* grey, int32_t rows, int32_t cols) {
    // The fixed seed gives the same trees on each run of a build. Another standard library may
    // draw other values, because the distributions are not specified bit for bit.
    std::mt19937 rng(2024);
    std::uniform_int_distribution<int> offset(-128, 127);
    std::uniform_real_distribution<float> leaf(-1.0f, 0.95288545f);
    std::vector<uint8_t> cascade(16 + treeCount * treeBytes);
    const int32_t header[4] = {3, 0, depth, treeCount};
    std::memcpy(cascade.data(), header, 16);
    const int8_t extent[4] = {-127, 127, -127, 127};
    // Overwrites bytes 4 to 7, which the header copy has just set to zero, so the two copies must
    // stay in this order.
    std::memcpy(cascade.data() + 4, extent, 4);
    for (int32_t t = 0; t < treeCount; ++t) {
        uint8_t* tree = cascade.data() + 16 + t * treeBytes;
        for (int32_t i = 0; i < 4 * nodeCount; ++i)
            tree[i] = static_cast<uint8_t>(static_cast<int8_t>(offset(rng)));
        for (int32_t j = 0; j < 64; ++j) {
            const float v = leaf(rng);
            std::memcpy(tree + 4 * nodeCount + 4 * j, &v, 4);
        }
    }

    // windows[i] and sums[i] belong together and shrink together: a window rejected by one tree is
    // not evaluated by the next. Sums run on across stages and are not reset.
    std::vector<Window> windows = scanWindows(rows, cols);
    std::vector<float> sums(windows.size(), 0.0f);
    int32_t stage = 0;
    for (int32_t t = 0; t < treeCount; ++t) {
        for (size_t i = 0; i < windows.size(); ++i)
            sums[i] += treeOutput(cascade, t, windows[i], grey, cols);
        // The floor for trees inside a stage. A leaf is never below -1, so none of the first 14
        // trees can bring a sum down to it.
        float threshold = -15.0f;
        if (t + 1 == stageEnds[stage]) {
            const float survival = stage < 8 ? 0.5f : 0.8f;
            // nth_element reorders its input, so it works on a copy; sorting sums itself would
            // part them from their windows.
            std::vector<float> sorted = sums;
            // With 1000 windows and survival 0.5, cut is 500 and the threshold is the 501st
            // smallest sum. The strict test below drops that window too, leaving 499 if all sums
            // differ. Once no windows are left, the threshold is 0.
            const size_t cut = static_cast<size_t>((1.0f - survival) * sorted.size());
            std::nth_element(sorted.begin(), sorted.begin() + cut, sorted.end());
            threshold = sorted.empty() ? 0.0f : sorted[cut];
            ++stage;
        }
        // The threshold fills the last four bytes of the tree, at offset 252 + 256 = 508.
        std::memcpy(cascade.data() + 16 + t * treeBytes + 4 * nodeCount + 4 * 64, &threshold, 4);
        size_t kept = 0;
        for (size_t i = 0; i < windows.size(); ++i) {
            // Survivors move to the front in place. kept never passes i, so no entry is
            // overwritten before it has been read.
            if (sums[i] > threshold) {
                windows[kept] = windows[i];
                sums[kept++] = sums[i];
            }
        }
        windows.resize(kept);
        sums.resize(kept);
    }
    return cascade;
}

// Both pictures are packed row by row, so the grey one's stride is w. windows counts the positions
// of a full scan and candidates the accepted ones; they feed the labels and the rate counter.
struct Frame {
    int32_t w, h;
    std::vector<uint8_t> rgba;
    std::vector<uint8_t> grey;
    int64_t windows;
    int32_t candidates;
};

// One cascade serves both frames, though its thresholds are fitted to the first alone.
struct Setup {
    std::vector<uint8_t> cascade;
    Frame frames[2];
};

// Runs both scans with equal arguments and aborts the whole program on a difference, so no timings
// are reported for scans that disagree. The scans take rows before columns, then the stride: f.h,
// f.w, f.w.
void checkSameCandidates(const Setup& setup, const Frame& f) {
    const FaceCascade* cascade = reinterpret_cast<const FaceCascade*>(setup.cascade.data());
    std::vector<FaceCandidate> fast(2048), plain(2048);
    const float maxSize = static_cast<float>(std::min(f.w, f.h));
    const int32_t fastCount =
        scanForFaces(fast.data(), 2048, cascade, f.grey.data(), f.h, f.w, f.w, 1.1f, 0.1f, 14.0f, maxSize);
    const int32_t plainCount =
        scanForFacesReference(plain.data(), 2048, cascade, f.grey.data(), f.h, f.w, f.w, 1.1f, 0.1f, 14.0f, maxSize);
    // The bytes are compared, so the order of the candidates and the last bit of each field count
    // as well.
    if (fastCount != plainCount || std::memcmp(fast.data(), plain.data(), fastCount * sizeof(FaceCandidate)) != 0) {
        std::fprintf(stderr, "fast scan differs from the window-by-window scan on %dx%d\n", f.w, f.h);
        std::abort();
    }
}

// Built on the first call and shared by the benchmarks from then on. They call it before their
// timing loop, which keeps loading photos and fitting the cascade out of the figures.
const Setup& setup() {
    static const Setup data = [] {
        const std::vector<imageio::Image> images = photoframes::loadPhotos();
        Setup s;
        const int32_t sizes[2][2] = {{720, 405}, {1280, 720}};
        for (int i = 0; i < 2; ++i) {
            Frame& f = s.frames[i];
            f.w = sizes[i][0];
            f.h = sizes[i][1];
            f.rgba = photoframes::photoFrame(images, f.w, f.h, true);
            f.grey.resize(static_cast<size_t>(f.w) * f.h);
            convertToGrey(f.rgba.data(), f.w, f.h, f.grey.data());
            f.windows = static_cast<int64_t>(scanWindows(f.h, f.w).size());
        }
        // Needs the first frame's grey picture, and the checks below need the cascade, which is
        // why the frames are visited in two separate loops.
        s.cascade = plausibleCascade(s.frames[0].grey.data(), s.frames[0].h, s.frames[0].w);
        for (Frame& f : s.frames) {
            checkSameCandidates(s, f);
            std::vector<FaceCandidate> found(2048);
            f.candidates = scanForFaces(found.data(), 2048, reinterpret_cast<const FaceCascade*>(s.cascade.data()),
                                        f.grey.data(), f.h, f.w, f.w, 1.1f, 0.1f, 14.0f,
                                        static_cast<float>(std::min(f.w, f.h)));
        }
        return s;
    }();
    return data;
}

using ScanFunction = int32_t (*)(FaceCandidate*, int32_t, const FaceCascade*, const uint8_t*, int32_t, int32_t,
                                 int32_t, float, float, float, float);

// The benchmark's argument picks the frame. The candidate buffer is allocated once, ahead of the
// loop, so only the scan is timed.
void runScan(benchmark::State& state, ScanFunction scan) {
    const Setup& s = setup();
    const Frame& f = s.frames[state.range(0)];
    const FaceCascade* cascade = reinterpret_cast<const FaceCascade*>(s.cascade.data());
    std::vector<FaceCandidate> found(2048);
    for (auto _ : state) {
        const int32_t count = scan(found.data(), 2048, cascade, f.grey.data(), f.h, f.w, f.w, 1.1f, 0.1f, 14.0f,
                                   static_cast<float>(std::min(f.w, f.h)));
        benchmark::DoNotOptimize(count);
    }
    state.SetLabel(std::to_string(f.w) + "x" + std::to_string(f.h) + ", " + std::to_string(f.windows) +
                   " windows, " + std::to_string(f.candidates) + " accepted");
    // The value is per iteration; the flag multiplies it by the iterations and divides by the
    // time. 100,000 windows scanned 50 times in 2 seconds give 2.5 million a second.
    state.counters["windows/s"] =
        benchmark::Counter(static_cast<double>(f.windows), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Scan(benchmark::State& state) { runScan(state, scanForFaces); }
void BM_ScanWindowByWindow(benchmark::State& state) { runScan(state, scanForFacesReference); }

// A whole request as the worker runs it: grey conversion, scan, clustering, score filter, bodies.
void BM_Request(benchmark::State& state) {
    const Setup& s = setup();
    const Frame& f = s.frames[state.range(0)];
    std::vector<FaceCandidate> buffer(2048);
    for (auto _ : state) {
        // Starts from the RGBA picture, so grey conversion is timed, unlike in the scan
        // benchmarks. 12 and 5 are the smallest face in pixels and the score threshold.
        std::vector<Detection> found = detectFrame(reinterpret_cast<const FaceCascade*>(s.cascade.data()),
                                                   f.rgba.data(), f.w, f.h, 12.0f, 5.0f, buffer.data(), 2048);
        benchmark::DoNotOptimize(found.data());
    }
    state.SetLabel(std::to_string(f.w) + "x" + std::to_string(f.h));
}

// A whole request with a trained cascade at the default "Min Face Size" (0.15: windows from
// 12 + 0.25 x 0.15 x width) and "Sensitivity" (0.5): the built-in cascade (0), and for side-by-side
// comparisons the cascade file named by SENTINEX_BENCH_CASCADE (1).
void BM_TrainedRequest(benchmark::State& state) {
    const Setup& s = setup();
    const Frame& f = s.frames[0];
    // Declared at function level because `cascade` may point into it until the last iteration.
    std::vector<uint8_t> bytes;
    const FaceCascade* cascade = builtInFaceCascade();
    if (state.range(0) == 1) {
        const char* path = std::getenv("SENTINEX_BENCH_CASCADE");
        FILE* file = path ? std::fopen(path, "rb") : nullptr;
        if (!file) {
            // Without the variable or a readable file only this case is skipped; the other
            // benchmarks still run.
            state.SkipWithError("set SENTINEX_BENCH_CASCADE to a cascade file to compare");
            return;
        }
        uint8_t chunk[4096];
        for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;)
            bytes.insert(bytes.end(), chunk, chunk + n);
        std::fclose(file);
        // The layout is checked against the number of bytes read before the cascade is used for
        // detection.
        if (!cascadeLayoutValid(reinterpret_cast<const FaceCascade*>(bytes.data()), bytes.size())) {
            state.SkipWithError("SENTINEX_BENCH_CASCADE is not a cascade file");
            return;
        }
        cascade = reinterpret_cast<const FaceCascade*>(bytes.data());
    }
    // On the 720-pixel frame the formula above gives windows from 12 + 0.25 x 0.15 x 720 = 39
    // pixels.
    const FaceSearch search = faceSearch(0.15f, 0.5f, f.w);
    std::vector<FaceCandidate> buffer(2048);
    size_t faces = 0;
    for (auto _ : state) {
        std::vector<Detection> found = detectFrame(cascade, f.rgba.data(), f.w, f.h, search.minFacePixels,
                                                   search.scoreThreshold, buffer.data(), 2048);
        faces = found.size();
        benchmark::DoNotOptimize(found.data());
    }
    state.SetLabel(std::string(state.range(0) == 0 ? "built-in" : "file") + " cascade, " + std::to_string(f.w) + "x" +
                   std::to_string(f.h) + ", " + std::to_string(faces) + " detections");
}

// Accepted windows as a scan leaves them around `faces` faces in a row-major grid over 1280 x 720: each
// face at five neighbouring sizes, each size at 5 x 5 positions a tenth of the side apart, in scan
// order (size, row, column).
std::vector<FaceCandidate> crowdWindows(int32_t faces) {
    // Columns are chosen for square cells on a 16:9 picture: 32 faces give sqrt(56.9) = 7.5, so 8
    // columns of 160 pixels and 4 rows, 640 of the 720 pixels high.
    const int32_t across = static_cast<int32_t>(std::ceil(std::sqrt(faces * 16.0f / 9.0f)));
    const float cell = 1280.0f / static_cast<float>(across);
    std::vector<FaceCandidate> windows;
    // 1.4641 is 1.1 to the fourth power, so the fifth size is 0.4 of a cell. With cells of 160
    // that is 64 pixels, and the outermost window reaches 12.8 + 32 = 44.8 from its face's centre,
    // less than half a cell: windows of different faces do not overlap.
    float size = 0.4f * cell / 1.4641f;
    for (int32_t k = 0; k < 5; ++k, size *= 1.1f)
        for (int32_t f = 0; f < faces; ++f)
            for (int32_t dy = -2; dy <= 2; ++dy)
                for (int32_t dx = -2; dx <= 2; ++dx)
                    windows.push_back(FaceCandidate{(static_cast<float>(f / across) + 0.5f) * cell + 0.1f * size * dy,
                                                    (static_cast<float>(f % across) + 0.5f) * cell + 0.1f * size * dx,
                                                    size, 1.0f});
    // The loops go face by face within a size, while a scan goes row by row across all faces. The
    // stable sort keeps equal rows in the order they were made, which is already left to right.
    std::stable_sort(windows.begin(), windows.end(), [](const FaceCandidate& a, const FaceCandidate& b) {
        return a.size < b.size || (a.size == b.size && a.row < b.row);
    });
    return windows;
}

// Grouping and merging the accepted windows of one frame; argument: faces (125 windows each, up to
// the 4,096 that grouping takes).
void BM_Cluster(benchmark::State& state) {
    const std::vector<FaceCandidate> windows = crowdWindows(static_cast<int32_t>(state.range(0)));
    // 32 faces make 4000 windows and fit; 33 would make 4125 and be cut to the limit.
    const int32_t n = std::min(static_cast<int32_t>(windows.size()), maxGroupedCandidates);
    std::vector<FaceCandidate> work(windows.size());
    int32_t groups = 0;
    for (auto _ : state) {
        // Clustering gets a writable buffer, so each iteration starts from a fresh copy; the
        // copying is part of the measured time.
        std::copy(windows.begin(), windows.end(), work.begin());
        groups = clusterCandidates(work.data(), n);
        benchmark::DoNotOptimize(work.data());
    }
    state.SetLabel(std::to_string(n) + " windows, " + std::to_string(groups) + " groups");
}

}  // namespace

BENCHMARK(BM_Cluster)->Arg(3)->Arg(32)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
// The argument selects the cascade here (0 built-in, 1 file); in the request and scan benchmarks
// below it selects the frame size (0 for 720 x 405, 1 for 1280 x 720).
BENCHMARK(BM_TrainedRequest)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Request)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Scan)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ScanWindowByWindow)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

BENCHMARK_MAIN();
