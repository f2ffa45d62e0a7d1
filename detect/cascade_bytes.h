// Little-endian fields of a cascade, read in place whatever the alignment of the pointer.
#pragma once

#include <cstdint>
#include <cstring>

inline int32_t readCascadeInt(const unsigned char* p) {
    int32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline float readCascadeFloat(const unsigned char* p) {
    float v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
