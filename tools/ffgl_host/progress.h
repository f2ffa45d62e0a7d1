// A progress bar on stderr: frames done, total when known, frames per second. On a terminal it
// redraws one line; into a file or pipe it writes a line every few seconds.
#pragma once

#include <chrono>

class Progress {
public:
    Progress(bool enabled, long total);
    void update(long done);
    void finish(long done);

private:
    void draw(long done, bool final);

    bool enabled;
    bool terminal;
    long total;
    std::chrono::steady_clock::time_point start;
    std::chrono::steady_clock::time_point lastDraw;
};

// Frames per second over `seconds`.
inline double framesPerSecond(long frames, double seconds) { return seconds > 0.0 ? frames / seconds : 0.0; }
