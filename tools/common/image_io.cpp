/*
 * Turns picture files into RGBA pixels and back. A load reads the whole file into memory, lets stb
 * find the size from the header, decodes to four channels and, when asked for upright, turns the
 * result by the JPEG's stated orientation; both public loaders share one routine and differ by a
 * flag. A save packs the wanted channels, encodes the PNG into memory and hands the bytes to
 * writeWholeFile. Failures come back as false with a reason in the caller's string.
 */
#include "tools/common/image_io.h"

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "tools/common/whole_file.h"

#include "tools/common/file_check.h"
#include "tools/common/picture_orientation.h"

namespace imageio {

namespace {

// Appends to `bytes`, so the caller passes an empty vector. An empty file counts as success here;
// loadPicture gives it its own message.
bool readWhole(const std::string& path, std::vector<unsigned char>& bytes, std::string& error) {
    if (!filecheck::readable(path, error))
        return false;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        error = std::strerror(errno);
        return false;
    }
    unsigned char buffer[65536];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + got);
    // fread returns 0 at the end of the file and on a read error alike. ferror tells the two apart
    // and has to be asked before fclose ends the stream.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed)
        error = "the file could not be read to its end";
    return !failed;
}

// The length is passed because the bytes are compared raw, not as a C string. Testing the size
// first keeps memcmp inside a short file.
bool startsWith(const std::vector<unsigned char>& bytes, const char* signature, size_t length) {
    return bytes.size() >= length && std::memcmp(bytes.data(), signature, length) == 0;
}

bool endsWith(const std::vector<unsigned char>& bytes, const char* ending, size_t length) {
    return bytes.size() >= length && std::memcmp(bytes.data() + bytes.size() - length, ending, length) == 0;
}

// Why stb could not decode `bytes`, in words. stb's own reasons are terse ("outofdata") or empty.
std::string decodeFailure(const std::vector<unsigned char>& bytes) {
    // stb keeps only the reason of its latest failure, so this has to run before another stb call.
    const char* reason = stbi_failure_reason();
    const std::string detail = reason && *reason ? std::string(" (stb: ") + reason + ")" : "";
    // A whole PNG ends with its IEND chunk, a whole JPEG with the end-of-image marker.
    const bool png = startsWith(bytes, "\x89PNG\r\n\x1a\n", 8);
    const bool jpeg = startsWith(bytes, "\xff\xd8", 2);
    // The ending is looked at before damage is reported, since a file cut short would otherwise
    // show only stb's terse reason.
    if ((png && !endsWith(bytes, "IEND\xae\x42\x60\x82", 8)) || (jpeg && !endsWith(bytes, "\xff\xd9", 2)))
        return std::string("the ") + (png ? "PNG" : "JPEG") + " file is truncated (it ends before its last part)";
    if (png || jpeg)
        return std::string("the ") + (png ? "PNG" : "JPEG") + " file is damaged" + detail;
    return "not a picture this tool reads (PNG, JPEG, BMP, TGA, PNM, PSD, HDR)" + detail;
}

bool loadPicture(const std::string& path, Image& out, std::string& error, uint64_t maxPixels, bool upright) {
    std::vector<unsigned char> bytes;
    if (!readWhole(path, bytes, error))
        return false;
    if (bytes.empty()) {
        error = "the file is empty";
        return false;
    }
    // stb takes the length as an int, so a longer buffer would not survive the casts below.
    if (bytes.size() > static_cast<size_t>(INT_MAX)) {
        error = "the file is larger than 2 GB";
        return false;
    }
    // Filled from the header and again by the decode. When the header cannot be read the limit is
    // passed over, and the decode below fails and says why.
    int w = 0, h = 0, channels = 0;
    // The header is enough to know the size: a small file may hold a picture of gigabytes.
    if (stbi_info_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &channels) &&
        static_cast<uint64_t>(w) * static_cast<uint64_t>(h) > maxPixels) {
        error = "it has " + tooManyPixels(static_cast<uint64_t>(w), static_cast<uint64_t>(h), maxPixels);
        return false;
    }
    // The final 4 asks for RGBA whatever the file holds; `channels` receives the file's own count
    // and is not used further.
    unsigned char* pixels =
        stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &channels, 4);
    if (!pixels) {
        error = decodeFailure(bytes);
        return false;
    }
    // Pictures that are no JPEG come back as Upright, so the bytes can be handed over without
    // knowing the format.
    const PictureOrientation orientation =
        upright ? jpegOrientation(bytes.data(), bytes.size()) : PictureOrientation::Upright;
    // w and h stay the stored sides, which showUpright needs. A 4000x3000 photograph marked
    // QuarterRight is reported as 3000x4000.
    out.width = swapsSides(orientation) ? h : w;
    out.height = swapsSides(orientation) ? w : h;
    if (orientation == PictureOrientation::Upright)
        out.rgba.assign(pixels, pixels + static_cast<size_t>(w) * h * 4);
    else
        showUpright(pixels, w, h, orientation, out.rgba);
    stbi_image_free(pixels);
    return true;
}

}  // namespace

std::string tooManyPixels(uint64_t width, uint64_t height, uint64_t maxPixels) {
    return std::to_string(width * height) + " pixels (" + std::to_string(width) + "x" + std::to_string(height) +
           "), more than the " + std::to_string(maxPixels) + " read at most";
}

bool load(const std::string& path, Image& out, std::string& error, uint64_t maxPixels) {
    return loadPicture(path, out, error, maxPixels, false);
}

bool loadUpright(const std::string& path, Image& out, std::string& error, uint64_t maxPixels) {
    return loadPicture(path, out, error, maxPixels, true);
}

bool savePng(const std::string& path, const Image& image, int channels, std::string& error) {
    // Two channels mean grey and alpha to stb, while the packing below would give it red and
    // green, so 2 is refused. The size test keeps the copy loop and the encoder within the pixels.
    if (image.width <= 0 || image.height <= 0 || channels < 1 || channels == 2 || channels > 4 ||
        image.rgba.size() != static_cast<size_t>(image.width) * image.height * 4) {
        error = "cannot write " + path + ": no picture to write";
        return false;
    }
    std::vector<unsigned char> packed;
    const unsigned char* data = image.rgba.data();
    // Keeps the first `channels` bytes of each pixel: for RGB, pixel 1 moves from offset 4 to
    // offset 3. With four channels the caller's pixels are encoded without a copy.
    if (channels < 4) {
        packed.resize(static_cast<size_t>(image.width) * image.height * channels);
        for (size_t i = 0, j = 0; j < packed.size(); i += 4, j += channels)
            std::memcpy(&packed[j], &image.rgba[i], channels);
        data = packed.data();
    }
    // Encoded in memory, so that the file is written (and checked) in one piece.
    std::vector<unsigned char> encoded;
    // stb takes a plain function pointer, so the lambda captures nothing and the vector travels as
    // the context. Appending lets stb deliver the PNG in as many pieces as it likes.
    auto append = [](void* context, void* bytes, int size) {
        auto* out = static_cast<std::vector<unsigned char>*>(context);
        out->insert(out->end(), static_cast<unsigned char*>(bytes), static_cast<unsigned char*>(bytes) + size);
    };
    if (!stbi_write_png_to_func(append, &encoded, image.width, image.height, channels, data,
                                image.width * channels)) {
        error = "cannot encode " + path + " as PNG";
        return false;
    }
    return writeWholeFile(path, encoded.data(), encoded.size(), error);
}

bool savePng(const std::string& path, const Image& image, int channels) {
    std::string ignored;
    return savePng(path, image, channels, ignored);
}

void setPngCompression(int level) { stbi_write_png_compression_level = level; }

}  // namespace imageio
