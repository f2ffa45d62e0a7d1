/*
 * Throttled progress output: an update compares the steady clock with the last draw and returns
 * early or prints a line, while the final call skips that check. Speed is an average over the
 * whole run, not over the last interval.
 */
#include "tools/ffgl_host/progress.h"

#include <cstdio>

#include "tools/ffgl_host/host_process.h"

Progress::Progress(bool on, long frames) : enabled(on), terminal(errorOutputIsTerminal()), total(frames) {
    start = std::chrono::steady_clock::now();
    // Back-dating by one second lets the first update on a terminal draw at once, since 1 s
    // exceeds 250 ms.
    lastDraw = start - std::chrono::seconds(1);
}

void Progress::update(long done) {
    const auto now = std::chrono::steady_clock::now();
    if (!enabled || now - lastDraw < (terminal ? std::chrono::milliseconds(250) : std::chrono::seconds(3)))
        return;
    lastDraw = now;
    draw(done, false);
}

void Progress::finish(long done) {
    if (enabled)
        draw(done, true);
}

void Progress::draw(long done, bool final) {
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double fps = framesPerSecond(done, seconds);
    constexpr int kWidth = 30;
    if (total > 0) {
        // Multiplying before dividing keeps the fraction: 50 of 200 frames gives 30 * 50 / 200 = 7
        // marks.
        const int filled = static_cast<int>(kWidth * done / total);
        char bar[kWidth + 1];
        for (int i = 0; i < kWidth; ++i)
            bar[i] = i < filled ? '#' : '.';
        bar[kWidth] = '\0';
        std::fprintf(stderr, "%s[%s] %ld/%ld frames  %.1f fps  %.1f s", terminal ? "\r" : "", bar, done, total, fps,
                     seconds);
    } else {
        std::fprintf(stderr, "%s%ld frames  %.1f fps  %.1f s", terminal ? "\r" : "", done, fps, seconds);
    }
    // The escape sequence erases what a longer earlier line left behind the cursor.
    std::fprintf(stderr, final || !terminal ? "\n" : "\x1b[K");
    std::fflush(stderr);
}
