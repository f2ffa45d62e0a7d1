// JPEG files with an EXIF block, made in the tests as a phone writes them: the segment goes right
// after the file's start marker.
#pragma once

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

namespace exifbytes {

// A TIFF block whose first directory holds `entries` (tag, type, count, value) of 12 bytes each.
struct Entry {
    uint16_t tag, type;
    uint32_t count, value;
};

inline std::vector<uint8_t> tiffBlock(const std::vector<Entry>& entries, bool bigEndian = false) {
    std::vector<uint8_t> b;
    auto put16 = [&](uint32_t v) {
        if (bigEndian)
            b.insert(b.end(), {uint8_t(v >> 8), uint8_t(v)});
        else
            b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)});
    };
    auto put32 = [&](uint32_t v) {
        if (bigEndian) {
            put16(v >> 16);
            put16(v & 0xFFFF);
        } else {
            put16(v & 0xFFFF);
            put16(v >> 16);
        }
    };
    b.insert(b.end(), bigEndian ? std::initializer_list<uint8_t>{'M', 'M'} : std::initializer_list<uint8_t>{'I', 'I'});
    put16(42);
    put32(8);  // the first directory follows the header
    put16(static_cast<uint32_t>(entries.size()));
    for (const Entry& e : entries) {
        put16(e.tag);
        put16(e.type);
        put32(e.count);
        if (e.type == 3) {  // a short sits at the start of the value field
            put16(e.value);
            put16(0);
        } else {
            put32(e.value);
        }
    }
    put32(0);  // no further directory
    return b;
}

// An APP1 segment (marker and length included) holding `payload`.
inline std::vector<uint8_t> app1Segment(const std::vector<uint8_t>& payload) {
    const size_t length = payload.size() + 2;
    std::vector<uint8_t> s{0xFF, 0xE1, uint8_t(length >> 8), uint8_t(length)};
    s.insert(s.end(), payload.begin(), payload.end());
    return s;
}

// The APP1 "Exif" segment of a camera that says `orientation`.
inline std::vector<uint8_t> orientationSegment(uint16_t orientation, bool bigEndian = false) {
    std::vector<uint8_t> payload{'E', 'x', 'i', 'f', 0, 0};
    const std::vector<uint8_t> tiff = tiffBlock({{0x010F, 2, 1, 0}, {0x0112, 3, 1, orientation}}, bigEndian);
    payload.insert(payload.end(), tiff.begin(), tiff.end());
    return app1Segment(payload);
}

// `jpeg` with `segment` after its start marker.
inline std::vector<uint8_t> withSegment(const std::vector<uint8_t>& jpeg, const std::vector<uint8_t>& segment) {
    std::vector<uint8_t> out(jpeg.begin(), jpeg.begin() + std::min<size_t>(2, jpeg.size()));
    out.insert(out.end(), segment.begin(), segment.end());
    out.insert(out.end(), jpeg.begin() + std::min<size_t>(2, jpeg.size()), jpeg.end());
    return out;
}

inline std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
}

}  // namespace exifbytes
