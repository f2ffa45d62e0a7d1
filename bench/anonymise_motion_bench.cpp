// The picture's motion between two frames, as the anonymiser measures it for every frame pair: a frame
// reduced to its thumbnail (at 1280 x 720 and 1920 x 1080), and the correlation of two thumbnails a
// small pan apart. Frames are the photographs of python3-skimage laid side by side.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "anonymise/picture_motion.h"
#include "bench/photo_frames.h"

namespace {

constexpr int32_t panX = 9, panY = 4;  // frame pixels between the two frames of a pair

struct FramePair {
    int32_t w, h;
    std::vector<uint8_t> before, after;  // the same view, the second moved by the pan
};

// Two w x h windows of one larger frame, panX, panY apart.
FramePair framePair(const std::vector<imageio::Image>& images, int32_t w, int32_t h) {
    const int32_t wideW = w + panX, wideH = h + panY;
    const std::vector<uint8_t> wide = photoframes::photoFrame(images, wideW, wideH, false);
    FramePair pair{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h * 4), {}};
    pair.after = pair.before;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w * 4; ++x) {
            pair.before[(static_cast<size_t>(y) * w) * 4 + x] = wide[(static_cast<size_t>(y + panY) * wideW + panX) * 4 + x];
            pair.after[(static_cast<size_t>(y) * w) * 4 + x] = wide[(static_cast<size_t>(y) * wideW) * 4 + x];
        }
    return pair;
}

const FramePair& pair(int64_t index) {
    static const std::vector<FramePair> pairs = [] {
        const std::vector<imageio::Image> images = photoframes::loadPhotos();
        return std::vector<FramePair>{framePair(images, 1280, 720), framePair(images, 1920, 1080)};
    }();
    return pairs[static_cast<size_t>(index)];
}

// Argument: frame (0 = 1280 x 720, 1 = 1920 x 1080).
void BM_MotionThumbnail(benchmark::State& state) {
    const FramePair& p = pair(state.range(0));
    for (auto _ : state) {
        const MotionThumbnail thumbnail = motionThumbnail(p.before.data(), p.w, p.h);
        benchmark::DoNotOptimize(thumbnail.grey.data());
    }
    state.SetLabel(std::to_string(p.w) + "x" + std::to_string(p.h));
}

void BM_PictureMotion(benchmark::State& state) {
    const FramePair& p = pair(0);
    const MotionThumbnail before = motionThumbnail(p.before.data(), p.w, p.h);
    const MotionThumbnail after = motionThumbnail(p.after.data(), p.w, p.h);
    PictureMotion motion;
    for (auto _ : state) {
        motion = pictureMotion(before, after);
        benchmark::DoNotOptimize(motion);
    }
    char label[64];
    std::snprintf(label, sizeof label, "moved %.2f, %.2f px", motion.dx, motion.dy);
    state.SetLabel(motion.known ? label : "no move found");
}

}  // namespace

BENCHMARK(BM_MotionThumbnail)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_PictureMotion)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

BENCHMARK_MAIN();
