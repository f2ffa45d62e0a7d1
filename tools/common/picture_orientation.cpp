/*
 * Finds how a JPEG is meant to be shown and rearranges its pixels to match. jpegOrientation walks
 * the marker segments up to the image data and hands the first Exif segment to a small TIFF reader
 * that looks for one tag; whatever does not parse yields Upright, so callers need no error path.
 * showUpright then finds each shown pixel's stored place from a start and two steps, with
 * swapsSides telling it and its callers whether width and height change places.
 */
#include "tools/common/picture_orientation.h"

#include <cstring>

namespace {

// Put together byte by byte, so the host's byte order and alignment do not matter: 12 01 in little
// order and 01 12 in big order both give 0x0112.
uint16_t read16(const uint8_t* p, bool little) {
    return static_cast<uint16_t>(little ? p[0] | p[1] << 8 : p[0] << 8 | p[1]);
}

uint32_t read32(const uint8_t* p, bool little) {
    return little ? static_cast<uint32_t>(read16(p, true)) | static_cast<uint32_t>(read16(p + 2, true)) << 16
                  : static_cast<uint32_t>(read16(p, false)) << 16 | static_cast<uint32_t>(read16(p + 2, false));
}

// The orientation tag (0x0112) of the first picture's directory in a TIFF block of `size` bytes.
PictureOrientation tiffOrientation(const uint8_t* tiff, size_t size) {
    if (size < 8)
        return PictureOrientation::Upright;
    const bool little = tiff[0] == 'I' && tiff[1] == 'I';
    if ((!little && !(tiff[0] == 'M' && tiff[1] == 'M')) || read16(tiff + 2, little) != 42)
        return PictureOrientation::Upright;
    const uint32_t directory = read32(tiff + 4, little);
    // Compared by subtraction, so that an offset near the 32-bit limit cannot wrap a sum and slip
    // through.
    if (directory > size || size - directory < 2)
        return PictureOrientation::Upright;
    const uint16_t entries = read16(tiff + directory, little);
    for (size_t i = 0; i < entries; ++i) {
        // The directory starts with a two-byte count, then entries of 12 bytes: tag, type, count,
        // value. With the directory at 8, entry 1 starts at 8 + 2 + 12 = 22.
        const size_t entry = directory + 2 + 12 * i;
        if (entry > size || size - entry < 12)
            break;
        if (read16(tiff + entry, little) != 0x0112)
            continue;
        const uint16_t type = read16(tiff + entry + 2, little);  // 3: unsigned 16-bit numbers
        const uint32_t count = read32(tiff + entry + 4, little);
        const uint16_t value = read16(tiff + entry + 8, little);  // a single short sits at the value's start
        if (type != 3 || count < 1 || value < 1 || value > 8)
            return PictureOrientation::Upright;
        // The enumerators carry EXIF's own numbers, so a value checked to be 1 to 8 converts
        // directly.
        return static_cast<PictureOrientation>(value);
    }
    return PictureOrientation::Upright;
}

}  // namespace

PictureOrientation jpegOrientation(const uint8_t* bytes, size_t size) {
    if (size < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8)
        return PictureOrientation::Upright;
    size_t at = 2;
    // `at` never passes `size`, because each step below stays within the bytes already checked;
    // otherwise this unsigned subtraction would wrap.
    while (size - at >= 4) {
        if (bytes[at] != 0xFF)
            return PictureOrientation::Upright;  // not a marker where one must be: damaged
        const uint8_t marker = bytes[at + 1];
        if (marker == 0xFF) {  // fill byte before a marker
            ++at;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {  // markers without a length
            at += 2;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9)  // the picture's data starts (or ends): no EXIF block came
            return PictureOrientation::Upright;
        const size_t length = static_cast<size_t>(bytes[at + 2]) << 8 | bytes[at + 3];  // counts itself
        const size_t data = at + 4;
        // The length includes its own two bytes, so less than 2 is impossible and would wrap
        // dataSize.
        if (length < 2 || length - 2 > size - data)
            return PictureOrientation::Upright;  // cut short
        const size_t dataSize = length - 2;
        // APP1 segments also carry other data, such as XMP, so the name is checked too; one
        // without it is stepped over.
        if (marker == 0xE1 && dataSize >= 6 && std::memcmp(bytes + data, "Exif\0\0", 6) == 0)
            return tiffOrientation(bytes + data + 6, dataSize - 6);
        at = data + dataSize;
    }
    return PictureOrientation::Upright;
}

// Values 5 to 8 are the ones with a quarter turn.
bool swapsSides(PictureOrientation orientation) { return static_cast<uint16_t>(orientation) >= 5; }

void showUpright(const uint8_t* stored, int width, int height, PictureOrientation orientation,
                 std::vector<uint8_t>& shown) {
    // Shown pixel (i, j) is stored pixel origin + i * across + j * down, counted in pixels.
    struct Walk {
        ptrdiff_t origin, across, down;
    };
    // Signed, because several of the walks step backwards.
    const ptrdiff_t w = width, h = height;
    Walk walk{0, 1, w};
    switch (orientation) {
    case PictureOrientation::Upright: break;
    case PictureOrientation::Mirrored: walk = {w - 1, -1, w}; break;
    case PictureOrientation::HalfTurn: walk = {h * w - 1, -1, -w}; break;
    case PictureOrientation::Flipped: walk = {(h - 1) * w, 1, -w}; break;
    case PictureOrientation::MirroredQuarterLeft: walk = {0, w, 1}; break;
    // Stored 3x2 pixels 0 1 2 / 3 4 5 give origin 3, across -3, down 1, and so the rows 3 0 / 4 1
    // / 5 2.
    case PictureOrientation::QuarterRight: walk = {(h - 1) * w, -w, 1}; break;
    case PictureOrientation::MirroredQuarterRight: walk = {h * w - 1, -w, -1}; break;
    case PictureOrientation::QuarterLeft: walk = {w - 1, w, -1}; break;
    }
    const bool swapped = swapsSides(orientation);
    const ptrdiff_t shownWidth = swapped ? h : w, shownHeight = swapped ? w : h;
    // `shown` must not be the buffer `stored` points into: resizing may move it, and the copy
    // would overwrite pixels still to be read.
    shown.resize(static_cast<size_t>(shownWidth * shownHeight) * 4);
    uint8_t* out = shown.data();
    for (ptrdiff_t j = 0; j < shownHeight; ++j)
        for (ptrdiff_t i = 0, from = walk.origin + j * walk.down; i < shownWidth; ++i, from += walk.across, out += 4)
            std::memcpy(out, stored + from * 4, 4);
}
