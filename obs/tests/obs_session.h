// A real libobs for tests and benchmarks: OpenGL under the X display (Xvfb), OBS's image source and
// our module loaded from the build's plugin folder, and OBS's output frames read back.
#pragma once

#include <obs.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// Loads our module from `modulePath` (default: the build's plugin folder) or, with `installedUnder`
// set, lets OBS find it as it finds system plugins: in that folder's copy of OBS's system plugin
// and data folders (a Debian package unpacked there).
bool startObs(uint32_t width, uint32_t height, std::string& error, const std::string& modulePath = {},
              const std::string& installedUnder = {});
void stopObs();

// The first registered filter type whose id contains "sentinex"; empty when there is none.
std::string sentinexFilterId();

// An image source showing `path`.
obs_source_t* createImageSource(const char* name, const std::string& path);

// OBS's composited frame (the main texture every output is made from) as RGBA rows, top row first.
class OutputGrabber {
public:
    OutputGrabber();
    ~OutputGrabber();
    // Waits until `count` more frames arrived; false on timeout.
    bool waitFrames(uint64_t count, double timeoutSeconds);
    std::vector<uint8_t> latest();
    uint32_t width() const { return width_; }
    uint32_t height() const { return height_; }

private:
    static void count(void* param, uint32_t width, uint32_t height);
    std::mutex mutex_;
    std::condition_variable arrived_;
    uint64_t frames_ = 0;
    uint32_t width_ = 0, height_ = 0;
};

// The directory of pictures shipped with python3-skimage.
std::string skimagePicture(const char* file);
