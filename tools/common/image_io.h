// Reading and writing still pictures for the tools: 8-bit RGBA in memory, rows top-down as files
// store them. Backed by Debian's stb.
#pragma once

#include <string>
#include <vector>

namespace imageio {

struct Image {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgba;  // width × height × 4 bytes, top row first
};

// Loads PNG, JPEG, BMP, TGA…; grey and RGB files get alpha 255. False with a reason on failure.
bool load(const std::string& path, Image& out, std::string& error);

// Writes an RGBA PNG (channels 4), an RGB PNG (3, alpha dropped) or a grey PNG of the red channel
// (1). `level` is zlib's compression level: 1 is fast, 8 small.
bool savePng(const std::string& path, const Image& image, int channels, int level = 4);

}  // namespace imageio
