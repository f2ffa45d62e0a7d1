// Progress of a run or one pass of it on stderr: a bar with frames, speed and the time left when
// the total is known. On a terminal it redraws one line; into a file or pipe it writes a line every
// few seconds.
#pragma once

#include <chrono>
#include <string>

class ProgressBar {
public:
    // `label` goes before the bar; empty for none.
    ProgressBar(bool enabled, std::string label, long total);
    void update(long done);
    void finish(long done);

private:
    void draw(long done, bool final);

    bool enabled;
    bool terminal;
    std::string label;
    long total;
    std::chrono::steady_clock::time_point start, lastDraw;
};

// "1:02:03" or "2:03".
std::string clockText(double seconds);

// Frames per second over `seconds`.
inline double framesPerSecond(long frames, double seconds) { return seconds > 0.0 ? frames / seconds : 0.0; }
