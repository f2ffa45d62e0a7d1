// The frames handed to the plugin: the input, with alpha from a separate matte when one is given,
// looped when a run asks for more frames than the input holds.
#pragma once

#include <string>

#include "tools/common/image_io.h"
#include "tools/ffgl_host/frame_source.h"

struct InputFeed {
    FrameSource source;
    FrameSource matteSource;
    bool hasMatte = false;
    std::string name;       // the input as given, for messages
    std::string matteName;
    bool loop = false;      // start again at the end instead of stopping
    long nextIndex = 0;     // the input's frame read next
    imageio::Image picture; // the current frame, top-down, straight alpha
};

// Opens the input and the matte (empty: none), whose pictures and frames may have up to
// `maxPixels`. False with a one-line reason.
bool openFeed(InputFeed& feed, const std::string& input, const std::string& matte, bool loop, uint64_t maxPixels,
              std::string& error);

// What is wrong with the input or the matte though they can be read (FrameSource::damage), as one
// line that names the file; empty when nothing is.
std::string feedDamage(const InputFeed& feed);

// Reads the next frame into feed.picture. End when a non-looping input is exhausted.
FrameSource::Read readNextFrame(InputFeed& feed, std::string& error);
