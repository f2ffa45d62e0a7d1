#include "tools/common/image_io.h"

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <cstring>

namespace imageio {

bool load(const std::string& path, Image& out, std::string& error) {
    int w = 0, h = 0, channels = 0;
    unsigned char* pixels = stbi_load(path.c_str(), &w, &h, &channels, 4);
    if (!pixels) {
        const char* reason = stbi_failure_reason();
        error = reason ? reason : "unreadable picture";
        return false;
    }
    out.width = w;
    out.height = h;
    out.rgba.assign(pixels, pixels + static_cast<size_t>(w) * h * 4);
    stbi_image_free(pixels);
    return true;
}

bool savePng(const std::string& path, const Image& image, int channels) {
    if (image.width <= 0 || image.height <= 0 || channels < 1 || channels == 2 || channels > 4)
        return false;
    std::vector<unsigned char> packed;
    const unsigned char* data = image.rgba.data();
    if (channels < 4) {
        packed.resize(static_cast<size_t>(image.width) * image.height * channels);
        for (size_t i = 0, j = 0; j < packed.size(); i += 4, j += channels)
            std::memcpy(&packed[j], &image.rgba[i], channels);
        data = packed.data();
    }
    return stbi_write_png(path.c_str(), image.width, image.height, channels, data, image.width * channels) != 0;
}

void setPngCompression(int level) { stbi_write_png_compression_level = level; }

}  // namespace imageio
