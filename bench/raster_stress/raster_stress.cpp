// Draws frames as fast as it can on N headless contexts, each on its own thread, in the anonymiser's
// pattern: upload the frame, draw a few moving boxes over it with the anonymising look, read it back.
// It runs until the time or frame budget is spent; a crash in the rasteriser ends it early, which is
// what it is for: run it with and without LP_NUM_THREADS=0 and compare how long each survives.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "anonymise/anonymising_look.h"
#include "anonymise/cover_renderer.h"
#include "tools/common/argument_cursor.h"

namespace {

// Both budgets apply together. With --frames 1000 and no --seconds, a context stops after 1000
// frames or after the default 60 seconds, whichever comes first.
struct StressOptions {
    int contexts = 4;
    int width = 1920, height = 1080;
    int boxes = 6;
    double seconds = 60;
    long frames = 0;  // per context; 0: until the time is up
};

const char* const usage =
    "raster_stress [--contexts N] [--size WxH] [--boxes N] [--seconds S] [--frames N]\n"
    "  Draws frames on N headless OpenGL contexts at once, one thread each (upload, draw, read back),\n"
    "  for S seconds (default 60) or N frames per context. Defaults: 4 contexts, 1920x1080, 6 boxes.\n"
    "  The rasteriser's threads are LP_NUM_THREADS's, as the environment gives them.\n";

// Writes each option over its default in o, so options not given keep the values above and a
// repeated one takes its last value. Returns false at the first argument it can't use, and main
// then prints the error and exits with 2.
bool readOptions(int argc, char** argv, StressOptions& o, std::string& error) {
    ArgumentCursor cursor = argumentCursor(argc, argv);
    while (nextArgument(cursor)) {
        long count = 0;
        double number = 0;
        if (cursor.name == "--contexts") {
            if (!takeCount(cursor, count, 16, error))
                return false;
            o.contexts = static_cast<int>(count);
        } else if (cursor.name == "--size") {
            if (!takeSize(cursor, o.width, o.height, 16, 8192, error))
                return false;
        } else if (cursor.name == "--boxes") {
            if (!takeCount(cursor, count, 200, error))
                return false;
            o.boxes = static_cast<int>(count);
        } else if (cursor.name == "--seconds") {
            if (!takeNumber(cursor, number, 0.1, 1e6, "seconds", error))
                return false;
            o.seconds = number;
        } else if (cursor.name == "--frames") {
            if (!takeCount(cursor, o.frames, 1000000000L, error))
                return false;
        } else if (cursor.name == "--help" || cursor.name == "-h") {
            // Help ends the process here with status 0, so main never has to tell it apart from a
            // successful parse.
            std::fputs(usage, stdout);
            std::exit(0);
        } else {
            error = "unknown option " + cursor.name;
            return false;
        }
    }
    return true;
}

// Boxes of a face's size gliding over the frame, each on its own path.
std::vector<CoverBox> movingBoxes(int count, long frame, int width, int height) {
    std::vector<CoverBox> boxes;
    for (int i = 0; i < count; ++i) {
        // The position depends only on the frame number and the box index, so nothing is carried
        // between calls and the same frame gives the same boxes. The offset of 1.7 per box starts
        // them at different points of their paths.
        const double t = frame * 0.03 + i * 1.7;
        // Sizes repeat every four boxes: at height 1080 the sides are about 86, 119, 151 and 184
        // pixels.
        const float side = static_cast<float>(height) * (0.08f + 0.03f * static_cast<float>(i % 4));
        // The factor stays between 0.1 and 0.9 of the free travel, so a box no larger than the
        // frame stays inside it. At 1920 wide, a box of side 86.4 moves between x = 183 and x =
        // 1650.
        const float x = static_cast<float>((0.5 + 0.4 * std::sin(t * (1 + 0.1 * i))) * (width - side));
        const float y = static_cast<float>((0.5 + 0.4 * std::cos(t * (0.7 + 0.13 * i))) * (height - side));
        boxes.push_back({i + 1, x, y, side, side, true});
    }
    return boxes;
}

}  // namespace

int main(int argc, char** argv) {
    StressOptions o;
    std::string error;
    if (!readOptions(argc, argv, o, error)) {
        std::fprintf(stderr, "raster_stress: %s\n", error.c_str());
        return 2;
    }
    FrameLook look;
    if (!readAnonymiseLook({}, look, error)) {
        std::fprintf(stderr, "raster_stress: %s\n", error.c_str());
        return 1;
    }
    std::vector<std::unique_ptr<CoverRenderer>> renderers;
    // Contexts are opened one after another on the main thread, before any drawing starts, so a
    // failure to open ends the run with no threads to stop.
    for (int i = 0; i < o.contexts; ++i) {
        renderers.push_back(std::make_unique<CoverRenderer>());
        if (!renderers.back()->open(o.width, o.height, error)) {
            std::fprintf(stderr, "raster_stress: %s\n", error.c_str());
            return 1;
        }
        // A context can be current on only one thread at a time. It has to be let go here before
        // its drawing thread can take it with makeCurrent.
        headless::releaseCurrent();
    }
    const char* threads = std::getenv("LP_NUM_THREADS");
    std::printf("%d contexts at %dx%d, %d boxes, LP_NUM_THREADS=%s\n", o.contexts, o.width, o.height, o.boxes,
                threads ? threads : "(unset)");
    // Flushed at once, so that the settings are on record even if the process crashes before the
    // next line.
    std::fflush(stdout);

    const auto start = std::chrono::steady_clock::now();
    // The clock starts after the contexts are open, but filling the input pictures counts towards
    // the time. The limit is tested between frames, so a frame under way is finished first.
    const auto end = start + std::chrono::duration<double>(o.seconds);
    std::atomic<long> drawn{0};
    std::atomic<bool> failed{false};
    std::atomic<int> running{o.contexts};
    std::vector<std::thread> drawing;
    // The index c is captured by value because the loop changes it. The rest is captured by
    // reference, which holds because main joins the threads before those variables go away.
    for (int c = 0; c < o.contexts; ++c)
        drawing.emplace_back([&, c] {
            CoverRenderer& r = *renderers[static_cast<size_t>(c)];
            r.makeCurrent();
            // Two input pictures in turn, so that every upload changes the texture.
            const size_t bytes = static_cast<size_t>(o.width) * o.height * 4;
            std::vector<uint8_t> input[2] = {std::vector<uint8_t>(bytes), std::vector<uint8_t>(bytes)};
            for (size_t i = 0; i < bytes; ++i) {
                // The sums wrap to a byte. The different factors make the two pictures differ, and
                // c shifts the pattern from one context to the next.
                input[0][i] = static_cast<uint8_t>(i * 7 + c);
                input[1][i] = static_cast<uint8_t>(i * 13 + 5 * c);
            }
            // Every fourth byte is alpha; 255 makes both pictures opaque.
            for (size_t i = 3; i < bytes; i += 4)
                input[0][i] = input[1][i] = 255;
            std::vector<uint8_t> out;
            for (long f = 0; (o.frames == 0 || f < o.frames) && std::chrono::steady_clock::now() < end; ++f) {
                // Contexts are 100 frames apart on the same paths: frame 0 of context 2 shows the
                // boxes of frame 200.
                const std::vector<CoverBox> boxes = movingBoxes(o.boxes, f + 100 * c, o.width, o.height);
                if (!r.render(input[f % 2].data(), boxes, look, static_cast<float>(f) / 30.0f, out)) {
                    // A failed frame stops only this thread. The others go on to their budget, and
                    // the flag makes the exit status 1.
                    failed = true;
                    break;
                }
                ++drawn;
            }
            headless::releaseCurrent();
            // Reached after a failed frame too; otherwise the loop in main that waits for zero
            // would never end.
            --running;
        });
    // A line every ten seconds, so that a crash shows how far the run got.
    long lastDrawn = 0;
    auto lastLine = start;
    while (running > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const auto now = std::chrono::steady_clock::now();
        if (now - lastLine >= std::chrono::seconds(10)) {
            const long total = drawn;
            // The frame count is the total of all contexts since the start, while the rate covers
            // only the time since the last line: 900 frames, then 1800 ten seconds later, prints
            // 90.0 frames/s.
            std::printf("%.0f s: %ld frames, %.1f frames/s\n", std::chrono::duration<double>(now - start).count(), total,
                        (total - lastDrawn) / std::chrono::duration<double>(now - lastLine).count());
            std::fflush(stdout);
            lastDrawn = total;
            lastLine = now;
        }
    }
    // The count reaches zero just before the threads return, so they must still be joined:
    // destroying a joinable std::thread terminates the program.
    for (std::thread& t : drawing)
        t.join();
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("done: %ld frames in %.1f s, %.2f frames/s%s\n", drawn.load(), elapsed, drawn / elapsed,
                failed ? ", a frame failed to draw" : "");
    return failed ? 1 : 0;
}
