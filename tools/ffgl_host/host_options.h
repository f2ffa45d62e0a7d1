// The command line of ffgl_host.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/common/image_io.h"
#include "tools/ffgl_host/frame_sink.h"

struct HostOptions {
    std::string plugin;
    bool info = false;
    std::string input;
    std::string matte;
    std::vector<std::string> outputs;
    int pngEvery = 1;
    int width = 0, height = 0;  // 0: the input's size
    double fps = 30.0;
    long frames = -1;  // -1: as many as the input has
    uint64_t maxPixels = imageio::kDefaultMaxPixels;  // of an input picture or video frame
    bool pace = true;
    double hold = 1.0;  // least seconds the first frame is held (0: not held)
    bool progress = false;
    bool quiet = false;
    std::vector<std::string> settings;
    std::vector<std::string> timedSettings;
    bool padTexture = false;
    bool backdropGiven = false;
    Backdrop backdrop = Backdrop::None;
    bool checkState = false;
    bool strict = false;
    bool help = false;
};

// False with a one-line message for a malformed command line.
bool parseHostOptions(int argc, char** argv, HostOptions& options, std::string& error);

extern const char* const kHostUsage;
