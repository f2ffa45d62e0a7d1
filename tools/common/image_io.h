// Reading and writing still pictures for the tools: 8-bit RGBA in memory, rows top-down as files
// store them. Backed by Debian's stb.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace imageio {

struct Image {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgba;  // width × height × 4 bytes, top row first
};

// The most pixels a picture may have unless a tool is told otherwise: 8K video frames and most
// camera photographs. The headless host peaks at about 40 bytes a pixel (1.6 GB here).
constexpr uint64_t kDefaultMaxPixels = 40000000;

// Loads PNG, JPEG, BMP, TGA…; grey and RGB files get alpha 255. False with a reason on failure. A
// picture of more than `maxPixels` is refused from its header, before anything is decoded.
bool load(const std::string& path, Image& out, std::string& error, uint64_t maxPixels = kDefaultMaxPixels);

// As load, with the picture turned as its JPEG's EXIF block says (tools/common/picture_orientation.h):
// a phone's portrait photograph comes out upright, as viewers show it.
bool loadUpright(const std::string& path, Image& out, std::string& error, uint64_t maxPixels = kDefaultMaxPixels);

// "268435456 pixels (16384x16384), more than the 40000000 read at most"
std::string tooManyPixels(uint64_t width, uint64_t height, uint64_t maxPixels);

// Writes an RGBA PNG (channels 4), an RGB PNG (3, alpha dropped) or a grey PNG of the red channel
// (1), whole or not at all (tools/common/whole_file.h). Safe to call from several threads at once.
bool savePng(const std::string& path, const Image& image, int channels, std::string& error);
bool savePng(const std::string& path, const Image& image, int channels);

// zlib's compression level for every later savePng (stb's default 8 is small but slow; 1 to 3 are
// fast). Set it before any thread writes.
void setPngCompression(int level);

}  // namespace imageio
