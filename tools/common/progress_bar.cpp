/*
 * Draws progress on stderr at intervals of time, not of frames. Construction starts the clock,
 * update draws when the interval has passed, and finish draws the closing line whenever the bar is
 * enabled; both go through draw, which works out speed from the time since construction.
 */
#include "tools/common/progress_bar.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tools/common/error_output.h"

// Rounded before it is split, so 59.6 seconds read 1:00 and not 0:60. Negative times count as 0.
std::string clockText(double seconds) {
    const long s = std::lround(std::max(seconds, 0.0));
    char text[32];
    if (s >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    return text;
}

ProgressBar::ProgressBar(bool on, std::string name, long frames)
    : enabled(on), terminal(errorOutputIsTerminal()), label(std::move(name)), total(frames) {
    start = std::chrono::steady_clock::now();
    // The first drawing thus waits a full interval, and a shorter run shows only its closing line.
    lastDraw = start;
}

void ProgressBar::update(long done) {
    const auto now = std::chrono::steady_clock::now();
    if (!enabled || now - lastDraw < (terminal ? std::chrono::milliseconds(250) : std::chrono::seconds(5)))
        return;
    lastDraw = now;
    draw(done, false);
}

void ProgressBar::finish(long done) {
    if (enabled)
        draw(done, true);
}

void ProgressBar::draw(long done, bool final) {
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double fps = framesPerSecond(done, seconds);
    std::string line = terminal ? "\r" : "";
    if (!label.empty())
        line += label + " ";
    char text[160];
    // More frames than the total drop the bar, which also keeps the count of dots from going
    // negative. At 45 of 60, 30 * 45 / 60 gives 22 marks and 8 dots.
    if (total > 0 && done <= total) {
        constexpr int width = 30;
        const int filled = static_cast<int>(width * done / total);
        line += "[" + std::string(filled, '#') + std::string(width - filled, '.') + "] ";
        std::snprintf(text, sizeof text, "%ld/%ld frames  %.1f fps  %s", done, total, fps, clockText(seconds).c_str());
        line += text;
        // Without a speed there is nothing to divide by. 300 frames left at 25 fps show 0:12.
        if (!final && fps > 0.0)
            line += "  ETA " + clockText((total - done) / fps);
    } else {
        std::snprintf(text, sizeof text, "%ld frames  %.1f fps  %s", done, fps, clockText(seconds).c_str());
        line += text;
    }
    // On a terminal the next drawing returns to the line's start, so the erase code removes what a
    // longer line left behind.
    line += final || !terminal ? "\n" : "\x1b[K";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);  // a Windows console's stderr may be buffered
}
