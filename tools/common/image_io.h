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
// (1), whole or not at all (tools/common/whole_file.h). Safe to call from several threads at once.
bool savePng(const std::string& path, const Image& image, int channels, std::string& error);
bool savePng(const std::string& path, const Image& image, int channels);

// zlib's compression level for every later savePng (stb's default 8 is small but slow; 1 to 3 are
// fast). Set it before any thread writes.
void setPngCompression(int level);

}  // namespace imageio
