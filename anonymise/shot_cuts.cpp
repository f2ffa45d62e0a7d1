#include "anonymise/shot_cuts.h"

FrameSignature frameSignature(const uint8_t*, int32_t, int32_t) { return {}; }

std::vector<bool> findCuts(const std::vector<FrameSignature>& signatures) {
    return std::vector<bool>(signatures.size(), false);
}
