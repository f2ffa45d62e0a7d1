// Hard cuts between shots, found from a small signature of every frame, so that the first pass over a
// clip keeps no frames and no track or box crosses a cut.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

struct FrameSignature {
    std::array<uint8_t, 256> bytes{};
};

// `rgba` as for findFaces: width x height RGBA8 pixels, top row first, rows packed.
FrameSignature frameSignature(const uint8_t* rgba, int32_t width, int32_t height);

// cutBefore[i] is true when frame i starts a new shot; cutBefore[0] is false.
std::vector<bool> findCuts(const std::vector<FrameSignature>& signatures);
